// What every end-to-end test shares: the server binary, a scratch folder standing in for the user's folders,
// MCP clients connected to the server over stdio, and reading their answers.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

export const here = dirname(fileURLToPath(import.meta.url));
export const binary = process.env.WENDRAL_BINARY ?? join(here, "..", "..", "build", "wendral");
// The editor-saved missions and the partial game install, when this machine has them.
export const sharedFixtures = join(here, "..", "..", "..", "shared", "fixtures");

export const makeScratch = (prefix) => mkdtempSync(join(tmpdir(), prefix));

// The server's environment with the user's folders under `home`; `extra` adds or overrides variables, and a
// variable given as undefined is left out.
export function serverEnv(home, extra = {}) {
  const env = { ...process.env, LOCALAPPDATA: home, APPDATA: home, DCS_SAVED_GAMES: join(home, "DCS"), ...extra };
  for (const [key, value] of Object.entries(extra)) if (value === undefined) delete env[key];
  return env;
}

// A client named `name` connected to a new server process; `transport` builds the transport from its parameters
// when a test needs its own.
export async function connectClient({ name, env, args = [], transport = (params) => new StdioClientTransport(params) }) {
  const client = new Client({ name, version: "1.0.0" });
  await client.connect(transport({ command: binary, args, env, stderr: "pipe" }));
  return client;
}

// Closes the clients and removes the scratch folder.
export async function closeAll(clients, scratch) {
  for (const c of clients) await c?.close();
  rmSync(scratch, { recursive: true, force: true });
}

export const textOf = (result) => result.content.filter((b) => b.type === "text").map((b) => b.text).join("");
export const replyOf = (result) => result.structuredContent ?? JSON.parse(textOf(result));

// A tool call that must be refused; answers the refusal without the client's prefix.
export async function refused(client, name, args) {
  const r = await client.callTool({ name, arguments: args });
  assert.equal(r.isError, true, `${name} was not refused: ${textOf(r)}`);
  return textOf(r).replace(/^Error executing tool \w+: /, "");
}
