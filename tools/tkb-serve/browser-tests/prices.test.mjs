// Browser tests of the prices on the tkb-serve page: a server started with the sample tariff,
// whose prices must be those tkb-group gives with the same tariff.
//
// Environment: as serve.test.mjs.
import { after, before, beforeEach, afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  launchBrowser, openPage, requiredEnv, shutDown, startServer,
} from './harness.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const samples = path.join(sourceDir, 'data', 'sample');
const tariff = path.join(samples, 'tariffs', 'tariff.csv');

let server;
let baseUrl;
let context;
let userDataDir;
let page;
let pageErrors;

// What tkb-group answers with the same tariff: `args` and the text on standard input.
function tkbGroup(args, input) {
  const run = spawnSync(requiredEnv('TKB_GROUP'), ['--plugin', requiredEnv('TKB_PLUGIN'),
    '--data', requiredEnv('TKB_DATA'), '--quiet', '--tariff', tariff, ...args],
  { encoding: 'utf8', input });
  assert.ok(run.status === 0 || run.status === 1, run.stderr);
  return run.stdout;
}

function withThousands(amount) {
  const [whole, pence] = amount.split('.');
  return `${whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',')}.${pence}`;
}

before(async () => {
  ({ server, url: baseUrl } = await startServer(['--tariff', tariff]));
  userDataDir = mkdtempSync(path.join(os.tmpdir(), 'tkb-serve-chromium-'));
  context = await launchBrowser(userDataDir);
});

after(() => shutDown({ context, userDataDir, server }));

beforeEach(async () => {
  pageErrors = [];
  page = await openPage(context, baseUrl, pageErrors);
});

afterEach(async () => {
  await page.close();
  assert.deepEqual(pageErrors, [], 'the page raised no script error');
});

test('a grouped case shows the price of tkb-group beside its TKB', async () => {
  for (const mode of ['APC', 'EM']) {
    await page.selectOption('#mode', mode);
    await page.click('#load-sample');
    await page.click('#json-view summary');
    const request = await page.inputValue('#request-json');
    await page.click('#group');
    await page.locator('.result[data-record="episode-0"]').waitFor();
    const expected = JSON.parse(tkbGroup([], `${JSON.stringify(JSON.parse(request))}\n`));
    // Admitted care is paid by the spell, the other modes by each episode.
    const priced = mode === 'APC' ? expected : expected.Episodes[0];
    const record = mode === 'APC' ? 'spell' : 'episode-0';
    assert.ok(priced.Price !== '', `${mode}: the sample case is priced`);
    const card = page.locator(`.result[data-record="${record}"]`);
    assert.equal(await card.locator('.price tr[data-item="Price"] td').textContent(),
        withThousands(priced.Price), mode);
    if (mode === 'APC') {
      assert.equal(await card.locator('.price tr[data-item="Trimpoint"] td').textContent(),
          priced.Trimpoint);
      assert.equal(await page.locator('.result[data-record="episode-0"] .price-note')
        .textContent(), 'priced with its spell');
    }
    await page.click('#json-view summary');
  }
});

test('an uploaded extract gives the value by chapter as a chart, as tkb-group counts it',
    async () => {
      const folder = mkdtempSync(path.join(os.tmpdir(), 'tkb-prices-'));
      try {
        const extract = path.join(samples, 'extracts', 'apc.csv');
        tkbGroup(['--mode', 'APC', '--out', path.join(folder, 'apc'), '--summary-json',
          path.join(folder, 'summary.json'), extract]);
        const prices = JSON.parse(readFileSync(path.join(folder, 'summary.json'), 'utf8')).Prices;
        await page.selectOption('#mode', 'APC');
        await page.click('#tab-file');
        await page.setInputFiles('#file', extract);
        await page.click('#upload');
        await page.locator('#summary section.prices').waitFor();
        assert.equal(await page.textContent('[data-count="price-sum"]'),
            `${prices.Priced.Units} units priced, value ${withThousands(prices.Priced.Value)}; ` +
            `${prices.NotPriced.Total} not priced`);
        const bars = page.locator('figure[data-chart="value-by-chapter"] svg g.bar');
        assert.deepEqual(await bars.locator('text:not(.count)').allTextContents(),
            prices.ByChapter.map((entry) => entry.Key));
        assert.deepEqual(await bars.locator('text.count').allTextContents(),
            prices.ByChapter.map((entry) => withThousands(entry.Value)));
        // The longest bar is the chapter of the largest value.
        const widths = await bars.locator('rect').evaluateAll((rects) =>
          rects.map((rect) => Number(rect.getAttribute('width'))));
        const largest = prices.ByChapter.reduce((a, b) =>
          (Number(b.Value) > Number(a.Value) ? b : a));
        assert.equal(widths.indexOf(Math.max(...widths)), prices.ByChapter.indexOf(largest));
        const routes = await page.locator('table[data-table="by-route"] tr[data-key]')
          .evaluateAll((rows) => rows.map((row) => [row.dataset.key, row.cells[2].textContent]));
        assert.deepEqual(routes, prices.ByRoute.map((entry) =>
          [entry.Key, withThousands(entry.Value)]));
        const reasons = await page.locator('table[data-table="not-priced"] tr[data-key]')
          .evaluateAll((rows) => rows.map((row) => [row.dataset.key, row.cells[1].textContent]));
        assert.deepEqual(reasons, Object.entries(prices.NotPriced)
          .filter(([key, count]) => key !== 'Total' && count > 0)
          .map(([key, count]) => [key, String(count)]));

        const download = page.waitForEvent('download');
        await page.locator('a.download', { hasText: 'apc.spells.csv' }).click();
        const spells = readFileSync(await (await download).path(), 'utf8');
        assert.equal(spells, readFileSync(path.join(folder, 'apc.spells.csv'), 'utf8'));
      } finally {
        rmSync(folder, { recursive: true, force: true });
      }
    });
