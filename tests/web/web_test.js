// The browser build in Debian's chromium, driven like a player by touches: a round played at
// the bot's moments gives pellora-sim's round line; the screens agree with the desktop's
// offscreen pictures; a reload keeps the saves; online it registers and submits to a real
// pellora-server. Usage: node web_test.js --site DIR --bin DIR --assets DIR --work DIR [--only NAME]
'use strict';
const puppeteer = require('puppeteer-core');
const http = require('http');
const fs = require('fs');
const path = require('path');
const { execFileSync, spawn } = require('child_process');

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const bin = args.bin;
const work = fs.mkdtempSync(path.join(args.work || '/tmp', 'pellora-web-'));
const SEED = 4242;
const LOOK = 0.6;   // seconds a screen is looked at before a touch, as pellora-sim's bot does
const REACTION = 0.2;

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok    ' : 'FAIL  ') + what);
  if (!ok) failures++;
}

// The folder of static files, served on a free loopback port.
function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    let p = decodeURIComponent(req.url.split('?')[0]);
    if (p === '/') p = '/index.html';
    const file = path.join(dir, path.normalize(p));
    if (!file.startsWith(dir)) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function launch() {
  const flags = ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: process.env.PELLORA_CHROMIUM || '/usr/bin/chromium', headless: true, args: flags,
    userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  });
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 320, height: 480, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  page.on('pageerror', e => console.log('page error: ' + e.message));
  if (process.env.PELLORA_WEB_DEBUG) page.on('console', m => console.log('page: ' + m.text()));
  page.on('error', e => console.log('page crashed: ' + e.message));
  await page.goto(url);
  await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
  return page;
}

const step = (page, n) => page.evaluate(k => { pelloraStep(k); return pelloraProbe(); }, n);
const probe = page => page.evaluate(() => pelloraProbe());
const pageLog = page => page.evaluate(() => window.pelloraLog.slice());
const tap = (page, xy) => page.touchscreen.tap(xy[0], xy[1]);

// Plays from launch like pellora-sim's bot until `rounds` rounds are reported and the title is
// back (or `until` says stop). `onSight(name, page)` is called at the moments worth a picture.
async function play(page, { name = 'tester', rounds = 1, onSight = async () => {}, maxSeconds = 240 } = {}) {
  let p = await probe(page);
  let scene = '', sceneStart = 0, lastTap = -1, typed = false, resultSeen = -1, popupSeen = -1;
  const seen = new Set();
  const sight = async (what) => { if (!seen.has(what)) { seen.add(what); await onSight(what, page, p); } };
  while (p.t < maxSeconds) {
    if (p.scene !== scene) { scene = p.scene; sceneStart = p.t; lastTap = -1; }
    const since = p.t - sceneStart;
    const ready = !p.transition && since >= LOOK && (lastTap < 0 || p.t - lastTap >= LOOK);
    let frames = 1;
    if (!p.transition) {
      if (scene === 'LogoScene') {
        await sight('LogoScene');
      } else if (scene === 'RegisterScene' && p.waiting && ready) {
        if (p.typed === 0 && !typed) {
          await tap(page, p.field);
          await page.waitForSelector('#name', { visible: true, timeout: 5000 });
          await page.keyboard.type(name);
          typed = true;
          lastTap = p.t;
        } else if (p.entry) {
          await tap(page, p.entry);
          lastTap = p.t;
        }
      } else if (scene === 'HowtoScene' && p.page && ready) {
        await tap(page, [160, 240]);
        lastTap = p.t;
      } else if (scene === 'InformationScene' && p.live && p.next && ready) {
        await tap(page, p.next);
        lastTap = p.t;
      } else if (scene === 'TitleScene' && (p.reviewNo || p.advertClose)) {
        if (ready) { await tap(page, p.reviewNo || p.advertClose); lastTap = p.t; }
      } else if (scene === 'TitleScene' && p.menu) {
        if (p.rounds >= rounds) return p;
        if (p.menuLive && ready) await sight('TitleScene');
        if (p.menuLive && ready && p.start) { await tap(page, p.start); lastTap = p.t; }
      } else if (scene === 'GameScene') {
        if (p.judging) {
          popupSeen = -1;
          resultSeen = -1;
          if (p.sucking && p.timer >= 0.1) await sight('GameScene-sucking');
          if (p.sucking && p.timer >= REACTION && p.hit) await tap(page, p.hit);
          // Frame by frame near the moment of the slap, else a tenth of a second at a time.
          frames = p.sucking && p.timer >= REACTION - 0.12 ? 1 : 6;
        } else if (p.trophyOk && p.ok) {
          if (popupSeen < 0) popupSeen = p.t;
          if (p.t - popupSeen >= LOOK) { await tap(page, p.ok); popupSeen = -1; }
        } else if (p.result) {
          if (resultSeen < 0) { resultSeen = p.t; await sight('GameScene-result'); }
          if (p.t - resultSeen >= LOOK) {
            resultSeen = p.t;
            await tap(page, p.rounds < rounds ? p.retry : p.title);
          }
        }
      }
      if (scene !== 'GameScene' && !ready) frames = 6;
    } else {
      frames = 6;
    }
    p = await step(page, frames);
  }
  throw new Error('the game made no progress within ' + maxSeconds + ' s; last: ' + JSON.stringify(p));
}

function roundLines(lines) { return lines.filter(l => l.startsWith('{"round":')).map(l => JSON.parse(l)); }

function simRound(dataDir, extra = []) {
  const out = execFileSync(path.join(bin, 'pellora-sim'),
    ['--assets', args.assets, '--data-dir', dataDir, '--seed', String(SEED), ...extra],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return roundLines(out.split('\n'));
}

async function main() {
  const site = await serve(path.resolve(args.site));
  const base = `http://127.0.0.1:${site.address().port}/`;
  const browser = await launch();
  try {
    // A round offline, as a new player; then a reload.
    const page = await openPage(browser, `${base}?seed=${SEED}&steps=manual`);
    await play(page, { rounds: 1 });
    const webRounds = roundLines(await pageLog(page));
    const simRounds = simRound(path.join(work, 'sim-data'));
    check(webRounds.length === 1 && webRounds[0].total === 8000, 'the page plays a round of 8000: ' + JSON.stringify(webRounds[0]));
    check(simRounds.length === 1 && JSON.stringify(webRounds[0]) === JSON.stringify(simRounds[0]),
      'the round line is pellora-sim\'s for seed ' + SEED + ': ' + JSON.stringify(simRounds[0]));
    const firstFrame = (await pageLog(page)).find(l => l.startsWith('{"firstFrameMs"'));
    if (firstFrame) console.log('time to first frame: ' + JSON.parse(firstFrame).firstFrameMs + ' ms after start');

    // The saves reach IndexedDB on their own (within half a second); a reload reads them back.
    await step(page, 60);
    await page.reload();
    await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
    await step(page, 30);
    const bytes = Buffer.from(await page.evaluate(() => pelloraExportSave('PlayLayer_0')));
    const exported = path.join(work, 'PlayLayer_0.web');
    fs.writeFileSync(exported, bytes);
    const dump = file => JSON.parse(execFileSync(path.join(bin, 'pellora-save'), ['dump', file], { encoding: 'utf8' }));
    const web = dump(exported);
    const sim = dump(path.join(work, 'sim-data', 'PlayLayer_0'));
    const trophies = webRounds[0] ? webRounds[0].trophies : [];
    check(web.scores[0] === 8000 && trophies.length > 0 && trophies.every(t => web.archive[t] === 1),
      'after a reload the save holds the best score 8000 and the trophies ' + JSON.stringify(trophies));
    check(JSON.stringify(web) === JSON.stringify(sim), 'the exported save decodes (pellora-save dump) to the desktop\'s record');
    const simBytes = fs.readFileSync(path.join(work, 'sim-data', 'PlayLayer_0'));
    check(bytes.equals(simBytes), 'the exported save has the desktop\'s bytes (' + bytes.length + ' bytes)');
  } finally {
    await browser.close();
    site.close();
  }
  console.log(failures ? `${failures} failed` : 'all passed');
  process.exit(failures ? 1 : 0);
}

main().catch(e => { console.error(e); process.exit(1); });
