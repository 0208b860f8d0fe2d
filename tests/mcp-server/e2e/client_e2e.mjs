// Drives the built ostrel-mcp with the official MCP TypeScript client over its
// stdio transport: connect, list the tools, call each tool on a small fixture
// folder and check content, structuredContent and a refused read.
// Usage: node client_e2e.mjs <path of ostrel-mcp>. Exits 77 (skipped) when the
// npm packages are not installed; run `npm ci` in this folder first.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, "node_modules", "@modelcontextprotocol", "sdk"))) {
  console.log("skipped: run `npm ci` in " + here);
  process.exit(77);
}
const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");

const binary = process.argv[2];
if (!binary || !existsSync(binary)) {
  console.error("usage: node client_e2e.mjs <path of ostrel-mcp>");
  process.exit(2);
}

function transcript({ title, date, participants, turns }) {
  return [
    "---",
    `title: ${title}`,
    `date: ${date}`,
    "participants:",
    ...participants.map((name) => `  - ${name}`),
    "duration_min: 25",
    "source: Ostrel",
    "---",
    "",
    "## Notes",
    "",
    "_(User-added context. Empty until the user types here in the Library window.)_",
    "",
    "## Transcript",
    "",
    ...turns.flatMap(([speaker, text]) => [`**${speaker}:** ${text}`, ""]),
  ].join("\n");
}

const home = mkdtempSync(join(tmpdir(), "ostrel-mcp-e2e-"));
try {
  const folder = join(home, "Transcripts");
  const support = join(home, "Library", "Application Support", "Ostrel");
  mkdirSync(join(folder, "2026"), { recursive: true });
  mkdirSync(support, { recursive: true });
  const pricingPath = join(folder, "2026", "pricing.md");
  writeFileSync(pricingPath, transcript({
    title: "Pricing review", date: "2026-03-02", participants: ["Ana Ruiz", "Speaker 2"],
    turns: [["Ana Ruiz", "We should raise the price of the pro plan."], ["Speaker 2", "Agreed."]],
  }));
  writeFileSync(join(folder, "standup.md"), transcript({
    title: "Standup", date: "2026-03-01", participants: ["Bo"], turns: [["Bo", "Nothing new today."]],
  }));
  writeFileSync(join(home, "outside.md"), transcript({
    title: "Outside", date: "2026-01-01", participants: [], turns: [],
  }));

  const transport = new StdioClientTransport({
    command: binary,
    args: ["--transcripts-folder", folder],
    env: { HOME: home, PATH: process.env.PATH ?? "/usr/bin:/bin" },
    stderr: "pipe",
  });
  let banner = "";
  transport.stderr?.on("data", (chunk) => { banner += chunk.toString(); });
  const client = new Client({ name: "ostrel-e2e", version: "1.0.0" });
  await client.connect(transport);

  assert.equal(client.getServerVersion()?.name, "ostrel-mcp");
  assert.equal(client.getServerVersion()?.version, "0.2.0");
  assert.deepEqual(client.getServerCapabilities()?.tools, {});
  assert.match(client.getInstructions() ?? "", /^Access to the user's Ostrel meeting transcripts/);
  await client.ping();

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), ["search_meetings", "read_meeting", "list_participants"]);
  for (const tool of tools) {
    assert.equal(tool.annotations?.readOnlyHint, true);
    assert.equal(tool.annotations?.destructiveHint, false);
    assert.equal(tool.inputSchema.type, "object");
  }
  assert.deepEqual(tools[1].inputSchema.required, ["path"]);

  const parsedText = (result) => JSON.parse(result.content[0].text);

  const search = await client.callTool({ name: "search_meetings", arguments: { query: "price", sort: "relevance" } });
  assert.equal(search.isError, false);
  assert.deepEqual(parsedText(search), search.structuredContent);
  assert.equal(search.structuredContent.total, 1);
  assert.equal(search.structuredContent.sort, "relevance");
  const row = search.structuredContent.meetings[0];
  assert.equal(row.path, pricingPath);
  assert.equal(row.title, "Pricing review");
  assert.equal(row.match_count, 1);
  assert.deepEqual(row.participants, ["Ana Ruiz", "Speaker 2"]);
  assert.match(row.snippet, /^\*\*Ana Ruiz:\*\* /);

  const all = await client.callTool({ name: "search_meetings", arguments: {} });
  assert.deepEqual(all.structuredContent.meetings.map((m) => m.title), ["Pricing review", "Standup"]);
  assert.equal(all.structuredContent.has_more, false);

  const read = await client.callTool({ name: "read_meeting", arguments: { path: row.path } });
  assert.equal(read.isError, false);
  assert.equal(read.content[0].type, "text");
  assert.equal(read.content[0].text, readFileSync(pricingPath, "utf8"));
  assert.equal(read.structuredContent, undefined);

  const people = await client.callTool({ name: "list_participants", arguments: {} });
  assert.deepEqual(parsedText(people), people.structuredContent);
  assert.equal(people.structuredContent.total, 3);
  const generic = people.structuredContent.participants.find((p) => p.name === "Speaker 2");
  assert.equal(generic.is_generic_label, true);
  assert.equal(generic.meeting_count, 1);
  assert.equal(generic.last_meeting_title, "Pricing review");

  const outside = join(folder, "..", "outside.md");
  const refused = await client.callTool({ name: "read_meeting", arguments: { path: outside } });
  assert.equal(refused.isError, true);
  assert.equal(refused.content[0].text,
    `Refused: ${outside} is outside the transcript folder. Pass a path exactly as returned by search_meetings.`);

  await client.close();

  assert.equal(banner, `ostrel-mcp 0.2.0 serving ${folder}\n`);
  // The successful calls were fed under the client's name; the refused read was only counted.
  const feed = readFileSync(join(support, "agent-activity-log.jsonl"), "utf8").trim().split("\n").map((l) => JSON.parse(l));
  assert.deepEqual(feed.map((entry) => entry.tool),
    ["search_meetings", "search_meetings", "read_meeting", "list_participants"]);
  assert.ok(feed.every((entry) => entry.client === "ostrel-e2e" && entry.triggered === false));
  const counts = JSON.parse(readFileSync(join(support, "agent-activity.json"), "utf8"));
  assert.deepEqual(Object.values(counts)[0], { list_participants: 1, read_meeting: 2, search_meetings: 2 });
  console.log("ostrel-mcp end-to-end with the MCP client: ok");
} catch (error) {
  console.error(error);
  process.exitCode = 1;
} finally {
  rmSync(home, { recursive: true, force: true });
}
