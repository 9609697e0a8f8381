// History's team records over the records functions: "Sync now" with and
// without a server, its answer and its failure, and choosing one of a
// visit's competing versions.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadDom } from './dom-support.mjs';

const dom = loadDom();
if (dom) {
  const { window } = dom.parseHTML('<!DOCTYPE html><html><body></body></html>');
  Object.assign(globalThis, { document: window.document, Node: window.Node });
}
const skip = !dom && 'no DOM module';
const { SyncBar, SERVER_KEY, competingVersions, visitTeamCells } = dom ? await import('../../web/linkmeter/src/views/historysync.js') : {};
const { createRecords } = await import('../../web/linkmeter/src/records/records.js');

function storage() {
  const kept = new Map();
  return { getItem: (k) => kept.get(k) ?? null, setItem: (k, v) => kept.set(k, v) };
}

// The records functions over a query function answering `answer(name, arg)`.
function rig(answer) {
  const calls = [];
  const api = { query: async (name, arg) => { calls.push([name, arg]); return answer(name, arg); } };
  const ctx = { api, storage: storage() };
  let synced = 0;
  const bar = new SyncBar(ctx, createRecords(ctx), async () => { synced += 1; });
  return { ctx, bar, calls, synced: () => synced };
}

test('Sync now: asks for a server first, then syncs with it and keeps its name', { skip }, async () => {
  const { ctx, bar, calls, synced } = rig(() => ({ user: 'sato', pushedVisits: 1, pulledVisits: 2 }));
  await bar.run();
  assert.equal(bar.status.dataset.state, 'failed');
  assert.equal(calls.length, 0);
  bar.server.value = ' office ';
  await bar.run();
  assert.deepEqual(calls.filter(([n]) => n === 'LmRecordsSync'), [['LmRecordsSync', { server: 'office' }]]);
  assert.equal(bar.status.dataset.state, 'done');
  assert.match(bar.status.textContent, /sato/);
  assert.equal(ctx.storage.getItem(SERVER_KEY), 'office');
  assert.equal(synced(), 1);
  assert.equal(bar.button.disabled, false);
});

test('visits set aside are named with their reason and the server\'s row; the rest synced', { skip }, async () => {
  const setAside = [{ visit: 'c'.repeat(64), reason: 'the team server sent a visit version whose replaced ids are not in the canonical form', row: 'visit_versions: content_id="x"' },
    { visit: 'd'.repeat(64), reason: 'refused', row: '' }];
  const { bar, synced } = rig(() => ({ user: 'sato', pushedVisits: 1, pulledVisits: 2, setAside }));
  bar.server.value = 'office';
  await bar.run();
  assert.equal(bar.status.dataset.state, 'partly');
  assert.match(bar.status.textContent, /sato.*\b2\b/);
  assert.match(bar.status.textContent, /cccccccccccc…: the team server sent .*canonical form.+visit_versions: content_id="x"/);
  assert.match(bar.status.textContent, /dddddddddddd…: refused\W*$/);
  assert.equal(synced(), 1);
});

test('a sync that fails says why with its code and still shows what came before', { skip }, async () => {
  const failure = Object.assign(new Error('the team server office could not be reached'), { detail: { code1: -27 } });
  const { bar, synced } = rig((name) => { if (name === 'LmRecordsSync') throw failure; return {}; });
  bar.server.value = 'office';
  await bar.run();
  assert.equal(bar.status.dataset.state, 'failed');
  assert.equal(bar.status.dataset.code, '-27');
  assert.match(bar.status.textContent, /could not be reached/);
  assert.equal(synced(), 1);
});

test('competing versions: each can be kept, replacing them all; one version shows nothing', { skip }, () => {
  const a = { versionId: 'a'.repeat(64), technician: 'Sato', customer: 'Acme', notes: 'gate 2' };
  const b = { versionId: 'b'.repeat(64), technician: 'Sato', customer: 'Acme', notes: 'gate 3' };
  assert.equal(competingVersions({ competing: [] }, () => {}), null);
  const chosen = [];
  const box = competingVersions({ competing: [a, b] }, (fields, replaces) => chosen.push([fields, replaces]));
  const buttons = box.querySelectorAll('[data-test="history-version-use"]');
  assert.equal(buttons.length, 2);
  buttons[1].click();
  assert.deepEqual(chosen, [[{ technician: 'Sato', customer: 'Acme', notes: 'gate 3' }, [a.versionId, b.versionId]]]);
  const [author, syncedCell] = visitTeamCells({ sentBy: 'tanaka', synced: true });
  assert.equal(author.dataset.sentBy, 'tanaka');
  assert.equal(syncedCell.dataset.synced, 'true');
});

test('a team server name with a password is refused and never kept, also one kept before', { skip }, async () => {
  const names = [
    ['postgresql://sato:secret@office/team', true],
    ['postgres://sato:@office/team', true],
    ['postgresql://sato@office/team?sslmode=require&password=secret', true],
    ['host=office dbname=team password=secret', true],
    ['postgresql://sato@office/team?host=/tmp&port=5432', false],
    ['host=office dbname=team', false],
    ['office', false],
  ];
  for (const [name, refused] of names) {
    const { ctx, bar, calls } = rig(() => ({ user: 'sato', pushedVisits: 0, pulledVisits: 0 }));
    bar.server.value = name;
    await bar.run();
    assert.equal(calls.some(([n]) => n === 'LmRecordsSync'), !refused, name);
    assert.equal(ctx.storage.getItem(SERVER_KEY), refused ? null : name, name);
    if (refused) assert.match(bar.status.textContent, /pgpass/, name);
  }
  const ctx = { api: { query: async () => ({}) }, storage: storage() };
  ctx.storage.setItem(SERVER_KEY, 'postgresql://sato:secret@office/team');
  const bar = new SyncBar(ctx, createRecords(ctx), async () => {});
  assert.equal(bar.server.value, '');
  assert.equal(ctx.storage.getItem(SERVER_KEY), '');
});

test('Sync now is refused in the demo: nothing goes to the server', { skip }, async () => {
  const calls = [];
  const ctx = { api: { query: async (name) => { calls.push(name); return {}; } }, storage: storage(), host: { isDemo: () => true } };
  const bar = new SyncBar(ctx, createRecords(ctx), async () => {});
  assert.equal(bar.button.disabled, true);
  bar.server.value = 'office';
  await bar.run();
  assert.equal(bar.status.dataset.state, 'refused');
  assert.deepEqual(calls, []);
  assert.equal(ctx.storage.getItem(SERVER_KEY), null);
});
