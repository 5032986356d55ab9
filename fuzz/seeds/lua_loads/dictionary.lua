dictionary = 
{
    ["DictKey_descriptionText_1"] = "",
    ["DictKey_GroupName_2"] = "Ground-1",
    ["DictKey_UnitName_3"] = "Ground-1-1",
} -- end of dictionary
