// What the browser test files share: the environment CTest sets, tkb-serve started on a free
// loopback port, and Debian's Chromium launched headless through playwright-core.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { accessSync, constants, rmSync } from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function onPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch { /* not here */ }
  }
  throw new Error(`${name} is not on PATH`);
}

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

// Starts tkb-serve on a free loopback port, with `options` besides the plug-in, the data and
// the port; resolves to its process and base URL.
export function startServer(options = []) {
  const server = spawn(requiredEnv('TKB_SERVE'), ['--plugin', requiredEnv('TKB_PLUGIN'),
    '--data', requiredEnv('TKB_DATA'), '--port', '0', ...options],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  server.stderr.on('data', (chunk) => { errors += chunk; });
  return new Promise((resolve, reject) => {
    let output = '';
    server.stdout.on('data', (chunk) => {
      output += chunk;
      const match = /serving on (http:\/\/\S+)/.exec(output);
      if (match) resolve({ server, url: match[1] });
    });
    server.on('exit', (code) => reject(new Error(`tkb-serve exited with ${code}: ${errors}`)));
  });
}

// Headless Chromium with a profile of its own in `userDataDir`, talking to nothing but what the
// page asks for.
export function launchBrowser(userDataDir) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-proxy-server'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launchPersistentContext(userDataDir, {
    executablePath: onPath('chromium'),
    headless: true,
    args,
    acceptDownloads: true,
  });
}

// A new page of the server at `url`, its script errors gathered into `errors`; resolves once the
// form is ready.
export async function openPage(context, url, errors) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForSelector('#mode:not([disabled])');
  return page;
}

// Closes the browser and removes its profile, then stops the server, which must end cleanly.
export async function shutDown({ context, userDataDir, server }) {
  if (context) await context.close();
  if (userDataDir) rmSync(userDataDir, { recursive: true, force: true });
  if (server) {
    const exited = new Promise((resolve) => server.once('exit', resolve));
    server.kill('SIGTERM');
    assert.equal(await exited, 0, 'tkb-serve exits cleanly on SIGTERM');
  }
}
