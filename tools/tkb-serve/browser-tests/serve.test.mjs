// Browser tests of the tkb-serve page: a real server over the packed sample data, driven in
// headless Chromium (Debian's, found on PATH) through playwright-core.
//
// Environment: TKB_SERVE, TKB_GROUP, TKB_PLUGIN and TKB_DATA name the built server, tkb-group,
// the plug-in and the packed sample data folder (CTest sets them).
import { after, before, beforeEach, afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import {
  launchBrowser, openPage, requiredEnv, shutDown, startServer,
} from './harness.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const samples = path.join(sourceDir, 'data', 'sample');

// The documents of a JSONL file; a line that does not parse (the samples hold one on purpose)
// is null, so that requests and their golden responses stay aligned.
function jsonLines(file) {
  return readFileSync(file, 'utf8').split('\n').filter((line) => line !== '')
    .map((line) => {
      try {
        return JSON.parse(line);
      } catch {
        return null;
      }
    });
}

// The first sample request of `mode` that holds one episode and nothing but "Group" and
// "Spell", with its golden response, when that response grouped the episode.
function sampleCase(mode) {
  const requests = jsonLines(path.join(samples, 'requests', `${mode}.jsonl`));
  const responses = jsonLines(path.join(samples, 'requests', `${mode}.expected.jsonl`));
  const index = requests.findIndex((request, i) =>
    request && Object.keys(request).join() === 'Group,Spell' &&
    request.Spell.Episodes && request.Spell.Episodes.length === 1 &&
    responses[i].Episodes && responses[i].Episodes[0].Success === true);
  if (index < 0) throw new Error(`no grouped one-episode sample request of ${mode}`);
  return { request: requests[index], expected: responses[index] };
}

let server;
let baseUrl;
let context;
let userDataDir;
let page;
let pageErrors;
let foreignRequests = [];

before(async () => {
  ({ server, url: baseUrl } = await startServer());
  userDataDir = mkdtempSync(path.join(os.tmpdir(), 'tkb-serve-chromium-'));
  context = await launchBrowser(userDataDir);
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: baseUrl });
  // The page loads nothing from elsewhere: every request it makes goes to the server (or is
  // data it carries itself). A file opened from disk (the report of tkb-group) is the test's own.
  context.on('request', (request) => {
    const url = request.url();
    if (!/^(data|file):/.test(url) && !url.startsWith(baseUrl)) foreignRequests.push(url);
  });
});

after(() => shutDown({ context, userDataDir, server }));

beforeEach(async () => {
  pageErrors = [];
  page = await openPage(context, baseUrl, pageErrors);
});

afterEach(async () => {
  await page.close();
  assert.deepEqual(pageErrors, [], 'the page raised no script error');
  assert.deepEqual(foreignRequests, [], 'the page asked nothing of another server');
  foreignRequests = [];
});

// A document of the server, as the page reads it.
async function serverDocument(route) {
  const reply = await fetch(new URL(route, baseUrl));
  assert.equal(reply.status, 200, route);
  return reply.json();
}

async function chooseMode(name) {
  await page.selectOption('#mode', name);
}

function episodeItem(episode, item) {
  return page.locator(`fieldset[data-episode="${episode}"] .item[data-item="${item}"]`);
}

function episodeInputs(episode, item) {
  return episodeItem(episode, item).locator('input');
}

async function inputValues(episode, item) {
  return episodeInputs(episode, item).evaluateAll((inputs) => inputs.map((i) => i.value));
}

// Types the values of a list item into its rows, adding rows as needed.
async function fillList(episode, item, values) {
  for (let i = 0; i < values.length; ++i) {
    if (await episodeInputs(episode, item).count() <= i) {
      await episodeItem(episode, item).locator('.add-element').click();
    }
    await episodeInputs(episode, item).nth(i).fill(values[i]);
  }
}

test('an episode filled in and grouped shows the TKB of the plug-in', async () => {
  const { request, expected } = sampleCase('apc');
  const episode = request.Spell.Episodes[0];
  await chooseMode(request.Group);
  await page.fill('#spell-fields input[data-item="Id"]', request.Spell.Id);
  // Every item of the form: the sample's value, or blank where the sample has none.
  const items = await page.locator('fieldset[data-episode="0"] .item')
    .evaluateAll((nodes) => nodes.map((node) => node.dataset.item));
  for (const item of items) {
    const value = episode[item];
    if (Array.isArray(value)) {
      // Typed in lower case: the item is upper-cased as it is typed.
      await fillList(0, item, value.map((code) => code.toLowerCase()));
    } else {
      await episodeInputs(0, item).first().fill(value === undefined ? '' : value);
    }
  }
  assert.deepEqual(await inputValues(0, 'Diagnosis'), episode.Diagnosis);

  const sent = page.waitForRequest('**/api/group');
  await page.click('#group');
  assert.deepEqual(JSON.parse((await sent).postData()), request);

  const spell = page.locator('.result[data-record="spell"]');
  const first = page.locator('.result[data-record="episode-0"]');
  await first.waitFor();
  assert.equal(await spell.locator('.tkb').textContent(), expected.TKB);
  assert.equal(await first.locator('.tkb').textContent(), expected.Episodes[0].TKB);
  assert.equal(await first.locator('.flag').textContent(), expected.Episodes[0].GroupingMethodFlag);
  assert.equal(await spell.locator('tr[data-item="PDiag"] td').textContent(), expected.PDiag);
  assert.equal(await first.locator('.badge').textContent(), 'grouped');
});

test('a required item left blank stops the page before it sends', async () => {
  const requests = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/group')) requests.push(request);
  });
  await chooseMode('APC');
  await page.fill('#spell-fields input[data-item="Id"]', 'S1');
  await episodeInputs(0, 'Age').fill('');
  // "Diagnosis" is required with a "requiredLimit" of 1: its first element is left blank too.
  await page.click('#group');
  assert.match(await page.textContent('#form-status'), /required/);
  assert.equal(await episodeInputs(0, 'Age').getAttribute('class'), 'missing');
  assert.match(await episodeInputs(0, 'Diagnosis').first().getAttribute('class'), /missing/);
  assert.match(await episodeItem(0, 'Age').locator('.item-errors').textContent(), /required/);
  assert.equal(await page.isVisible('#results'), false);
  assert.equal(requests.length, 0);

  await episodeInputs(0, 'Age').fill('50');
  await episodeInputs(0, 'Diagnosis').first().fill('J189');
  const sent = page.waitForRequest('**/api/group');
  await page.click('#group');
  const body = JSON.parse((await sent).postData());
  assert.equal(body.Spell.Episodes[0].Age, '50');
  await page.locator('.result[data-record="episode-0"]').waitFor();
  assert.equal(requests.length, 1);
  assert.equal(await episodeInputs(0, 'Age').getAttribute('class'), '');
});

test('an added episode carries the persisted items and increments the incremented ones',
  async () => {
    await chooseMode('APC');
    await episodeInputs(0, 'Age').fill('70');
    await fillList(0, 'Diagnosis', ['J189', 'E119']);
    await episodeInputs(0, 'EpiDur').fill('4');
    await episodeInputs(0, 'CRITICALCAREDAYS').fill('2');
    await page.click('#add-episode');
    assert.equal(await episodeInputs(1, 'Id').inputValue(), '2');
    assert.equal(await episodeInputs(1, 'Age').inputValue(), '70');
    assert.equal(await episodeInputs(1, 'EpiDur').inputValue(), '4');
    // "persistOnCopyLimit" 1: only the first diagnosis is carried.
    assert.deepEqual(await inputValues(1, 'Diagnosis'), ['J189']);
    // Not persisted: back to its default.
    assert.equal(await episodeInputs(1, 'CRITICALCAREDAYS').inputValue(), '0');

    await chooseMode('NCC');
    await episodeInputs(0, 'CCDate').fill('2019-02-28');
    await episodeInputs(0, 'Age_days').fill('5');
    await episodeInputs(0, 'GestLen').fill('32');
    await fillList(0, 'CCAC', ['01']);
    await page.click('#add-episode');
    await page.click('#add-episode');
    assert.equal(await page.locator('fieldset.episode').count(), 3);
    assert.equal(await episodeInputs(1, 'CCDate').inputValue(), '2019-03-01');
    assert.equal(await episodeInputs(2, 'CCDate').inputValue(), '2019-03-02');
    assert.equal(await episodeInputs(2, 'Age_days').inputValue(), '7');
    assert.equal(await episodeInputs(2, 'GestLen').inputValue(), '32');
    assert.equal(await episodeInputs(2, 'DISDATE').inputValue(), '2018-04-10');
    assert.deepEqual(await inputValues(2, 'CCAC'), ['']);

    const sent = page.waitForRequest('**/api/group');
    await page.click('#group');
    const episodes = JSON.parse((await sent).postData()).Spell.Episodes;
    assert.deepEqual(episodes.map((e) => [e.Id, e.CCDate, e.Age_days]),
      [['1', '20190228', '5'], ['2', '20190301', '6'], ['3', '20190302', '7']]);
    await page.locator('.result[data-record="episode-2"]').waitFor();

    // A mode of one episode offers no second one.
    await chooseMode('EM');
    assert.equal(await page.isDisabled('#add-episode'), true);
  });

// Serves the page the schema of the server with `edit(apc)` applied to its APC mode, and loads
// the page again.
async function editSchema(edit) {
  await page.route('**/api/schema', async (route) => {
    const response = await route.fetch();
    const schema = await response.json();
    edit(schema.SpellEpisode.Modes.find((mode) => mode.Name === 'APC'));
    await route.fulfill({ response, json: schema });
  });
  await page.reload();
  await page.waitForSelector('#mode:not([disabled])');
}

test('a list item keeps as many elements as its "persistOnCopyLimit" says', async () => {
  const codes = ['J189', 'E119', 'I10X'];
  // A limit of 0 keeps none (the required first element is left blank); only one that is absent
  // or not a number keeps all.
  const cases = [['0', ['']], ['2', codes.slice(0, 2)], ['3', codes], ['9', codes],
    ['x', codes], [undefined, codes]];
  for (const [limit, expected] of cases) {
    await page.unrouteAll();
    await editSchema((apc) => {
      const diagnosis = apc.InputEpisodeFields.find((field) => field.Name === 'Diagnosis');
      if (limit === undefined) delete diagnosis.persistOnCopyLimit;
      else diagnosis.persistOnCopyLimit = limit;
    });
    await chooseMode('APC');
    await fillList(0, 'Diagnosis', codes);
    await page.click('#add-episode');
    assert.deepEqual(await inputValues(1, 'Diagnosis'), expected, `limit ${limit}`);
  }
});

test('errors are shown at the inputs of the record their list and section name', async () => {
  // The spell's "Id" made optional, so that the page sends a spell without one; with two
  // episodes of the same "Id", the spell's list then holds "Id" errors of both levels.
  await editSchema((apc) => {
    delete apc.InputSpellFields.find((field) => field.Name === 'Id').required;
  });
  await chooseMode('APC');
  await fillList(0, 'Diagnosis', ['J189']);
  await page.click('#add-episode');
  await episodeInputs(1, 'Id').fill('1');
  await page.click('#group');
  await page.locator('.result[data-record="spell"]').waitFor();
  const spellErrors = await page.locator('#spell-fields .item[data-item="Id"] .item-errors li')
    .allTextContents();
  assert.deepEqual(spellErrors, ['is blank']);
  for (const episode of [0, 1]) {
    assert.deepEqual(await episodeItem(episode, 'Id').locator('.item-errors li').allTextContents(),
      ['spell: is not unique in the spell'], `episode ${episode}`);
    assert.match(await episodeInputs(episode, 'Id').getAttribute('class'), /has-error/);
  }
});

test('an uploaded CSV gives a summary with a chart and a download', async () => {
  const extract = readFileSync(path.join(samples, 'extracts', 'apc.csv'), 'utf8')
    .split('\n').slice(0, 7);
  const rows = extract.slice(1).map((line) => line.split(','));
  const spells = new Set(rows.map((row) => row[0])).size;
  await chooseMode('APC');
  await page.click('#tab-file');
  await page.setInputFiles('#file', {
    name: 'small.csv', mimeType: 'text/csv', buffer: Buffer.from(extract.join('\n') + '\n'),
  });
  await page.click('#upload');
  await page.locator('#summary h2').waitFor();
  assert.equal(await page.textContent('[data-count="spells"]'), String(spells));
  assert.equal(await page.textContent('[data-count="episodes"]'), String(rows.length));
  assert.equal(await page.textContent('[data-count="rejected"]'), '0');
  // Each column of outcomes adds up to its total, and the sums say so in words.
  for (const level of ['spells', 'episodes']) {
    const cells = await page.locator(`td[data-count^="${level}-"]`).allTextContents();
    assert.equal(cells.map(Number).reduce((a, b) => a + b, 0),
        level === 'spells' ? spells : rows.length, level);
  }
  const sums = await page.locator('#summary p.sum').allTextContents();
  assert.match(sums[0], new RegExp(`^Spells: ${spells} = \\d+ grouped to a TKB \\+ `));
  assert.match(sums[1], new RegExp(`^Episodes: ${rows.length} = `));
  assert.match(await page.textContent('#summary p.warning'), /built-in sample reference data/);
  const digest = await page.locator('details.provenance td.digest').last().textContent();
  assert.equal(digest, createHash('sha256').update(extract.join('\n') + '\n').digest('hex'));
  assert.equal(await page.locator('#progress').evaluate((bar) => bar.value), 1);
  const bars = page.locator('figure[data-chart="tkbs"] svg g.bar');
  assert.ok(await bars.count() >= 1);

  const link = page.locator('a.download', { hasText: 'small.episodes.csv' });
  const download = page.waitForEvent('download');
  await link.click();
  const file = await download;
  assert.equal(file.suggestedFilename(), 'small.episodes.csv');
  const lines = (await readFile(await file.path(), 'utf8')).trimEnd().split('\n');
  assert.match(lines[0], /^SpellId,Id,Success,TKB,/);
  assert.equal(lines.length, rows.length + 1);
  assert.deepEqual(lines.slice(1).map((line) => line.split(',')[0]), rows.map((row) => row[0]));
  // The chart's counts add up to the episodes that have a TKB.
  const counted = await bars.locator('text.count').allTextContents();
  assert.equal(counted.map(Number).reduce((a, b) => a + b, 0), rows.length);
});

test('the items of the form carry their labels beside their names', async () => {
  const labels = await serverDocument('/api/labels');
  assert.equal(labels.ADMIMETH, 'Admission method');
  await chooseMode('APC');
  const shown = await page.locator('fieldset[data-episode="0"] .item').evaluateAll((nodes) =>
    nodes.map((node) => [node.dataset.item,
      node.querySelector('.item-name').textContent,
      (node.querySelector('.item-label') || { textContent: null }).textContent]));
  assert.ok(shown.length > 5);
  for (const [item, name, label] of shown) {
    assert.equal(name, item);
    assert.equal(label, labels[item] === undefined ? null : labels[item], item);
  }
});

test('an item at its schema default says so, and the default is sent like any value',
  async () => {
    await chooseMode('APC');
    const badge = (item) => episodeItem(0, item).locator('.default-badge');
    // CRITICALCAREDAYS has the default "0"; Procedure has none.
    assert.equal(await episodeInputs(0, 'CRITICALCAREDAYS').inputValue(), '0');
    assert.equal(await badge('CRITICALCAREDAYS').isVisible(), true);
    assert.equal(await badge('Procedure').isVisible(), false);
    const cases = [['3', false], ['', false], ['0', true]];
    for (const [value, atDefault] of cases) {
      await episodeInputs(0, 'CRITICALCAREDAYS').fill(value);
      assert.equal(await badge('CRITICALCAREDAYS').isVisible(), atDefault, `value "${value}"`);
    }
    await page.fill('#spell-fields input[data-item="Id"]', 'S1');
    await fillList(0, 'Diagnosis', ['J189']);
    const sent = page.waitForRequest('**/api/group');
    await page.click('#group');
    assert.equal(JSON.parse((await sent).postData()).Spell.Episodes[0].CRITICALCAREDAYS, '0');
    // A new episode starts from the default again, and says so.
    await episodeInputs(0, 'CRITICALCAREDAYS').fill('2');
    await page.click('#add-episode');
    assert.equal(await badge('CRITICALCAREDAYS').isVisible(), false);
    assert.equal(await episodeItem(1, 'CRITICALCAREDAYS').locator('.default-badge').isVisible(),
      true);
  });

test('"Load a sample case" fills the form with a sample request of each mode', async () => {
  const modes = await page.locator('#mode option').evaluateAll((options) =>
    options.map((option) => option.value));
  assert.ok(modes.length >= 7);
  await page.click('#json-view summary');
  for (const mode of modes) {
    const file = path.join(samples, 'requests', `${mode.toLowerCase()}.jsonl`);
    const requests = jsonLines(file);
    const responses = jsonLines(file.replace(/\.jsonl$/, '.expected.jsonl'));
    await chooseMode(mode);
    await page.click('#load-sample');
    const shown = JSON.parse(await page.inputValue('#request-json'));
    // The same members, though the form writes them in the order of the schema.
    const index = requests.findIndex((request) => isDeepStrictEqual(request, shown));
    assert.ok(index >= 0, `${mode}: the form holds a request of ${file}`);

    const sent = page.waitForRequest('**/api/group');
    await page.click('#group');
    assert.deepEqual(JSON.parse((await sent).postData()), requests[index], mode);
    await page.locator('.result[data-record="episode-0"]').waitFor();
    await page.waitForFunction(() => document.getElementById('response-json').value !== '');
    assert.deepEqual(JSON.parse(await page.inputValue('#response-json')), responses[index], mode);
    assert.equal(await page.locator('.result[data-record="spell"] .badge').textContent(),
      'grouped', mode);
  }
});

test('each TKB of the results carries its description from the code table', async () => {
  const descriptions = await serverDocument('/api/tkb-descriptions');
  await chooseMode('APC');
  await page.click('#load-sample');
  await page.click('#group');
  const card = page.locator('.result[data-record="spell"]');
  await card.waitFor();
  const tkb = await card.locator('.tkb').textContent();
  assert.ok(descriptions[tkb], `the sample data describes ${tkb}`);
  assert.equal(await card.locator('.tkb-description').textContent(), descriptions[tkb]);
  assert.equal(await page.locator('.result[data-record="episode-0"] .tkb-description')
    .textContent(), descriptions[tkb]);
});

test('list elements are numbered from 1, and so are the errors that name them', async () => {
  await chooseMode('APC');
  await page.click('#load-sample');
  const positions = () => episodeItem(0, 'Diagnosis').locator('.position').allTextContents();
  await fillList(0, 'Diagnosis', ['J189', 'E119', 'XXXX']);
  assert.deepEqual(await positions(), ['1', '2', '3', '4']);
  // Removing one renumbers the rest.
  await episodeItem(0, 'Diagnosis').locator('.remove-element').nth(1).click();
  assert.deepEqual(await positions(), ['1', '2', '3']);
  assert.deepEqual(await inputValues(0, 'Diagnosis'), ['J189', 'XXXX', 'J449']);
  await page.click('#group');
  const card = page.locator('.result[data-record="episode-0"]');
  await card.waitFor();
  assert.deepEqual(await card.locator('.errors li').allTextContents(),
    ['Diagnosis 2: is invalid (XXXX)']);
  // The plug-in's "Index" 1 is the second element, where the page shows the error.
  assert.equal(await episodeItem(0, 'Diagnosis').locator('.list-row').nth(1)
    .locator('.element-error').textContent(), 'is invalid');
});

test('an invalid date is shown with the form the plug-in expects', async () => {
  await chooseMode('NCC');
  await page.click('#json-view summary');
  await page.click('#load-sample');
  const request = JSON.parse(await page.inputValue('#request-json'));
  request.Spell.Episodes[0].CCDate = '20190230';
  await page.fill('#request-json', JSON.stringify(request));
  await page.click('#send-json');
  const card = page.locator('.result[data-record="episode-0"]');
  await card.waitFor();
  const errors = await card.locator('.errors li').allTextContents();
  assert.ok(errors.includes('CCDate: is invalid (expected YYYYMMDD) (20190230)'), errors.join('; '));
});

test('the JSON view shows the request, sends it as edited, and copies both texts', async () => {
  const sentRequests = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/group')) sentRequests.push(request.postData());
  });
  await chooseMode('APC');
  await page.click('#json-view summary');
  await page.click('#load-sample');
  await episodeInputs(0, 'Age').fill('41');
  // The view follows the form as it is typed in.
  const shown = JSON.parse(await page.inputValue('#request-json'));
  assert.equal(shown.Spell.Episodes[0].Age, '41');

  await page.fill('#request-json', '{"Group": "APC"');
  await page.click('#send-json');
  assert.match(await page.textContent('#json-status'), /not JSON/);
  assert.equal(sentRequests.length, 0);

  // Sent byte for byte as it stands, though the form holds another age.
  shown.Spell.Episodes[0].Age = '7';
  const edited = JSON.stringify(shown, null, 1);
  await page.fill('#request-json', edited);
  await page.click('#send-json');
  await page.locator('.result[data-record="episode-0"]').waitFor();
  assert.deepEqual(sentRequests, [edited]);
  const response = await page.inputValue('#response-json');
  assert.equal(JSON.parse(response).Id, shown.Spell.Id);
  assert.equal(await episodeInputs(0, 'Age').inputValue(), '41');

  // What the clipboard holds once the page says it copied `what`.
  const copied = async (button, what) => {
    await page.click(button);
    await page.waitForFunction((text) =>
      document.getElementById('json-status').textContent === text, `Copied the ${what}.`);
    return page.evaluate(() => navigator.clipboard.readText());
  };
  assert.equal(await copied('#copy-request', 'request'), edited);
  assert.equal(await copied('#copy-response', 'response'), response);
});

test('the page has an icon of its own and asks for nothing it is not given', async () => {
  const fresh = await context.newPage();
  const problems = [];
  fresh.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  fresh.on('response', (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} ${response.url()}`);
  });
  await fresh.goto(baseUrl);
  await fresh.waitForSelector('#mode:not([disabled])');
  const icon = await fresh.evaluate(async () => {
    const link = document.querySelector('link[rel="icon"]');
    const image = new Image();
    image.src = link.href;
    await image.decode();
    return { scheme: new URL(link.href).protocol, width: image.naturalWidth };
  });
  await fresh.close();
  assert.deepEqual(problems, []);
  assert.equal(icon.scheme, 'data:');
  assert.ok(icon.width > 0);
});

test('the HTML report of tkb-group shows its figures offline, fetching nothing', async () => {
  const folder = mkdtempSync(path.join(os.tmpdir(), 'tkb-report-'));
  try {
    const prefix = path.join(folder, 'apc');
    const extract = path.join(samples, 'extracts', 'apc.csv');
    const run = spawnSync(requiredEnv('TKB_GROUP'), ['--plugin', requiredEnv('TKB_PLUGIN'),
      '--data', requiredEnv('TKB_DATA'), '--quiet', '--mode', 'APC', '--out', prefix,
      '--summary-json', `${prefix}.json`, extract], { encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    const summary = JSON.parse(readFileSync(`${prefix}.json`, 'utf8'));
    const html = readFileSync(`${prefix}.report.html`, 'utf8');
    assert.doesNotMatch(html, /<script|<link|src=|@import|url\(/i);

    // Every request the report makes but the one for its own file is refused and noted.
    const report = `file://${prefix}.report.html`;
    const requests = [];
    await page.route('**/*', (route) => {
      if (route.request().url() === report) return route.continue();
      requests.push(route.request().url());
      return route.abort();
    });
    await page.goto(report);
    await page.waitForLoadState('load');
    assert.deepEqual(requests, []);

    assert.equal(await page.textContent('#spell-sum'), summary.SpellSum);
    assert.equal(await page.textContent('#episode-sum'), summary.EpisodeSum);
    for (const [table, counts] of [['spells-by-outcome', summary.Spells],
      ['episodes-by-outcome', summary.Episodes]]) {
      const keys = await page.locator(`#${table} tr[data-key]`)
        .evaluateAll((rows) => rows.map((row) => row.dataset.key));
      for (const key of keys) {
        assert.equal(await page.textContent(`#${table} tr[data-key="${key}"] td.count`),
            counts[key].toLocaleString('en'), `${table} ${key}`);
      }
      assert.deepEqual(keys, Object.keys(counts).filter((key) => key !== 'Total'));
    }
    // Every TKB with its description, and the errors by field, as the summary counts them.
    const tkbs = await page.locator('#episode-tkbs tr[data-key]').evaluateAll((rows) =>
      rows.map((row) => [row.dataset.key, row.cells[1].textContent,
        Number(row.cells[2].textContent.replace(/,/g, ''))]));
    assert.deepEqual(tkbs, summary.EpisodeTKBs.map((t) => [t.TKB, t.Description, t.Count]));
    const fields = await page.locator('#errors-by-field tr[data-key]').evaluateAll((rows) =>
      rows.map((row) => [row.dataset.key, Number(row.cells[1].textContent)]));
    assert.deepEqual(fields, summary.ErrorsByField.map((e) => [e.Field, e.Count]));
    // The bars are drawn, the longest filling its cell and the others in proportion.
    const bars = await page.locator('#episode-tkbs td.bar span').evaluateAll((spans) =>
      spans.map((span) => [span.getBoundingClientRect().width,
        parseFloat(getComputedStyle(span.parentElement).width)]));
    const [longest, cell] = bars[0];
    assert.ok(longest > 0 && Math.abs(longest - cell) < 2, `${longest} of ${cell}`);
    const last = summary.EpisodeTKBs[summary.EpisodeTKBs.length - 1].Count;
    const expected = longest * last / summary.EpisodeTKBs[0].Count;
    assert.ok(Math.abs(bars[bars.length - 1][0] - expected) < 2, `${bars[bars.length - 1][0]}`);
    // The provenance: the input's digest, the data files', and the warning on the sample data.
    const digests = await page.locator('#inputs td.digest').allTextContents();
    assert.deepEqual(digests, [createHash('sha256').update(readFileSync(extract)).digest('hex')]);
    assert.equal(await page.locator('#data-files td.digest').count(), 6);
    assert.match(await page.textContent('#warning'), /built-in sample reference data/);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// ---- the "Why?" view ----------------------------------------------------------------------

// The sample request of admitted care with the spell id `id`, and its golden response.
function apcSample(id) {
  const requests = jsonLines(path.join(samples, 'requests', 'apc.jsonl'));
  const responses = jsonLines(path.join(samples, 'requests', 'apc.expected.jsonl'));
  const index = requests.findIndex((request) => request && request.Spell.Id === id);
  assert.ok(index >= 0, `the sample requests hold ${id}`);
  return { request: requests[index], expected: responses[index] };
}

// Sends `request` from the JSON view and opens the "Why?" view of each card of `records`;
// resolves to those views, drawn, by record.
async function whyOf(request, records) {
  await chooseMode(request.Group);
  await page.click('#json-view summary');
  await page.fill('#request-json', JSON.stringify(request));
  const asked = [];
  page.on('request', (sent) => {
    if (sent.url().endsWith('/api/explain')) asked.push(sent.postData());
  });
  await page.click('#send-json');
  const views = {};
  for (const record of records) {
    const view = page.locator(`.result[data-record="${record}"] .why`);
    await view.locator('summary').click();
    await page.locator(`.result[data-record="${record}"] .why[data-state="shown"]`).waitFor();
    views[record] = view;
  }
  // One explanation serves every card, asked for the request as it was sent.
  assert.deepEqual(asked.map((body) => JSON.parse(body)), [request]);
  return views;
}

// The rejected alternatives are folded away: every one starts closed.
async function assertFolded(view) {
  const open = await view.locator('details.why-rejected').evaluateAll((all) =>
    all.filter((details) => details.open).length);
  assert.equal(open, 0, 'no rejected alternative is unfolded');
}

test('"Why?" of a spell grouped by procedure shows the search and the entry that decided it',
  async () => {
    const { request, expected } = apcSample('apc-04');
    assert.equal(expected.Episodes[0].GroupingMethodFlag, 'P');
    const tkb = expected.Episodes[0].TKB;
    const { 'episode-0': why } = await whyOf(request, ['episode-0']);
    const step = why.locator('.why-step[data-step="Procedure"]');
    assert.equal(await step.count(), 1, 'the procedure step is shown');
    // The search found the procedure, the group and entry that held are marked, and so is the
    // element that decided each of their rules.
    const search = step.locator('.why-search').filter({ has: page.locator('.why-decisive') });
    assert.match(await search.first().locator('.why-search-head').textContent(), /found/);
    assert.equal(await search.first().locator('.why-match .why-result').textContent(), tkb);
    assert.ok(await step.locator('.why-decisive .why-rule mark.why-decider').count() > 0,
      'the deciding elements are marked');
    assert.ok(await step.locator('.why-decisive .why-rule.pass').count() > 0);
    assert.equal(await step.locator('.why-wrote tr[data-item="ProcTKB"] .why-after')
      .textContent(), tkb);
    // The choice took the procedure's candidate.
    assert.match(await why.locator('.why-choice .why-decisive').textContent(),
      new RegExp(`ProcTKB ${tkb}.*taken`));
    await assertFolded(why);
  });

test('"Why?" of a spell grouped UZ01Z names the invalid primary diagnosis', async () => {
  const { request, expected } = apcSample('apc-31');
  assert.equal(expected.Episodes[0].TKB, 'UZ01Z');
  // A secondary diagnosis written as markup fails its check, and is shown as text (in the
  // capitals the plug-in reads codes in).
  const markup = '<img src=x onerror=alert(1)>';
  request.Spell.Episodes[0].Diagnosis.push(markup);
  const { 'episode-0': why } = await whyOf(request, ['episode-0']);
  assert.match(await why.locator('.why-checks').textContent(),
    new RegExp(`Diagnosis 2 ${markup.replace(/[()]/g, '\\$&')} is invalid`, 'i'));
  const outcome = await why.locator('.why-outcome').textContent();
  assert.match(outcome, /Not grouped/);
  assert.match(outcome, /UZ01Z/);
  assert.ok(await why.locator('.why-reasons li').count() > 0, 'the reasons are listed');
  const errors = await why.locator('.why-errors li').allTextContents();
  assert.ok(errors.some((error) => /^Diagnosis: UZ01 - Invalid Primary Diagnosis/.test(error)),
    errors.join('; '));
  await assertFolded(why);
  // Drawn as text: no markup of the document reaches the page as HTML.
  assert.equal(await page.locator('img').count(), 0);
});

test('"Why?" of a spell of two episodes shows its reporting episode and each episode its own',
  async () => {
    const { request, expected } = apcSample('apc-22');
    assert.equal(request.Spell.Episodes.length, 2);
    const views = await whyOf(request, ['spell', 'episode-0', 'episode-1']);
    const reporting = views.spell.locator('.why-reporting');
    assert.equal(await reporting.count(), 1, 'the spell says how it chose its reporting episode');
    assert.match(await reporting.textContent(), /Episode \d/);
    const merged = await views.spell.locator('.why-merged').textContent();
    for (const code of request.Spell.Episodes.flatMap((episode) => episode.Diagnosis)) {
      assert.ok(merged.includes(code), `the merged diagnoses hold ${code}`);
    }
    assert.match(await views.spell.locator('.why-outcome').textContent(),
      new RegExp(expected.TKB));
    expected.Episodes.forEach((episode, i) => {
      assert.ok(episode.TKB, `episode ${i + 1} has a TKB`);
    });
    for (const [i, episode] of expected.Episodes.entries()) {
      assert.match(await views[`episode-${i}`].locator('.why-outcome').textContent(),
        new RegExp(episode.TKB), `episode ${i + 1} explains its own grouping`);
    }
    for (const view of Object.values(views)) await assertFolded(view);
  });
