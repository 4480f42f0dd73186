// Browser tests of the Compare tab of the tkb-serve page: a server started with a second release
// of the reference data that differs from the sample data in one trigger (packed by the test from
// the sample tables with tkb-pack) and with the sample tariff, whose comparison of an upload must
// be the one tkb-group --compare writes for the same file.
//
// Environment: as serve.test.mjs, and TKB_PACK, the built tkb-pack.
import { after, before, afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  launchBrowser, openPage, requiredEnv, shutDown, startServer,
} from './harness.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const samples = path.join(sourceDir, 'data', 'sample');
const tariff = path.join(samples, 'tariffs', 'tariff.csv');
const extract = path.join(samples, 'extracts', 'apc.csv');

let folder;
let release;
let server;
let baseUrl;
let context;
let userDataDir;
let pageErrors = [];

// The sample tables with one trigger changed (a urinary tract infection becomes ungroupable),
// packed with tkb-pack into `into`/release/.
function packSecondRelease(into) {
  const plain = path.join(into, 'plain');
  mkdirSync(plain);
  for (const table of readdirSync(samples).filter((name) => name.endsWith('.csv'))) {
    let text = readFileSync(path.join(samples, table), 'utf8');
    if (table === 'TriggerAndRulesToTkb.csv') {
      text = text.replace('Core1,ICD,N390,Default,LA04Z,', 'Core1,ICD,N390,Default,UZ01Z,');
    }
    writeFileSync(path.join(plain, table), text);
  }
  const packed = path.join(into, 'release') + '/';
  const env = { ...process.env };
  delete env.TKB_DATA_KEY;
  const run = spawnSync(requiredEnv('TKB_PACK'), ['build', plain, packed],
      { encoding: 'utf8', env });
  assert.equal(run.status, 0, run.stderr);
  return packed;
}

before(async () => {
  folder = mkdtempSync(path.join(os.tmpdir(), 'tkb-compare-'));
  release = packSecondRelease(folder);
  ({ server, url: baseUrl } = await startServer(['--compare-data', release, '--tariff', tariff]));
  userDataDir = mkdtempSync(path.join(os.tmpdir(), 'tkb-serve-chromium-'));
  context = await launchBrowser(userDataDir);
});

after(async () => {
  await shutDown({ context, userDataDir, server });
  rmSync(folder, { recursive: true, force: true });
});

afterEach(() => {
  assert.deepEqual(pageErrors, [], 'the page raised no script error');
  pageErrors = [];
});

test('a server without a release to compare with offers no Compare tab', async () => {
  const plain = await startServer();
  let page;
  try {
    page = await openPage(context, plain.url, pageErrors);
    assert.equal(await page.isHidden('#tab-compare'), true);
  } finally {
    if (page) await page.close();
    await shutDown({ server: plain.server });
  }
});

test('the Compare tab shows what the second release changes in an uploaded extract', async () => {
  let page;
  try {
    page = await openPage(context, baseUrl, pageErrors);
    await page.selectOption('#mode', 'APC');
    await page.click('#tab-compare');
    assert.match(await page.textContent('#compare-hint'), /File tab/);
    assert.equal(await page.textContent('#compare-data'), release);
    await page.click('#tab-file');
    await page.setInputFiles('#file', extract);
    await page.click('#upload');
    await page.locator('#summary h2').waitFor();
    assert.equal(await page.isHidden('#compare-panel'), true);
    await page.click('#tab-compare');
    assert.equal(await page.isHidden('#file-panel'), true);

    // S0018 is the infection, now ungroupable and not priced; S0010 has it in one episode.
    const total = page.locator('#comparison tr.total');
    const count = (key) => total.locator(`td[data-count="${key}"]`).textContent();
    const keys = ['Spells', 'SpellsChanged', 'EpisodesChanged', 'NewlyUngroupable',
      'NewlyGrouped', 'ValueA', 'ValueB', 'ValueMoved'];
    const shown = [];
    for (const key of keys) shown.push(await count(key));
    assert.deepEqual(shown, ['20', '2', '2', '1', '0', '54,481.15', '52,791.15', '0.00']);
    const transitions = await page.locator('#comparison table.transitions tr[data-from]')
      .evaluateAll((rows) => rows.map((row) => [row.dataset.from, row.dataset.to,
        row.cells[2].textContent]));
    assert.deepEqual(transitions, [['LA04Z', 'UZ01Z', '1']]);
    assert.match(await page.textContent('#comparison table.transitions'),
        /UZ01Z Data invalid for grouping/);
    assert.equal(await page.locator('figure[data-chart="transitions"] g.bar').count(), 1);

    // The file to download is the one tkb-group --compare writes for the same extract.
    const download = page.waitForEvent('download');
    await page.click('#comparison a.download');
    const file = await download;
    assert.equal(file.suggestedFilename(), 'apc.compare.csv');
    const prefix = path.join(folder, 'apc');
    const run = spawnSync(requiredEnv('TKB_GROUP'), ['--plugin', requiredEnv('TKB_PLUGIN'),
      '--data', requiredEnv('TKB_DATA'), '--quiet', '--mode', 'APC', '--out', prefix,
      '--tariff', tariff, '--compare', release, extract], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(await readFile(await file.path(), 'utf8'),
        readFileSync(`${prefix}.compare.csv`, 'utf8'));
  } finally {
    if (page) await page.close();
  }
});
