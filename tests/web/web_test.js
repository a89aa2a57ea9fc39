// The browser build in Debian's chromium, driven like a player by touches: a round played at
// the bot's moments gives pellora-sim's round line; the screens agree with the desktop's
// offscreen pictures; a reload keeps the saves; online it registers and submits to a real
// pellora-server. Usage: node web_test.js --site DIR --bin DIR --assets DIR --work DIR [--only NAME]
'use strict';
const puppeteer = require('puppeteer-core');
const http = require('http');
const net = require('net');
const fs = require('fs');
const path = require('path');
const { execFile, execFileSync, spawn } = require('child_process');

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const bin = args.bin;
const work = fs.mkdtempSync(path.join(args.work || '/tmp', 'pellora-web-'));
const SEED = 4242;
const LOOK = 0.6;   // seconds a screen is looked at before a touch, as pellora-sim's bot does
const REACTION = 0.2;
// LOOK as the float pellora-sim's bot compares its clock's differences with.
const LOOK_F = Math.fround(LOOK);

// --only NAME runs one part: round, online, standins, register, mute, page, offline.
const want = name => !args.only || args.only === name;

let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok    ' : 'FAIL  ') + what);
  if (!ok) failures++;
}

// The folder of static files, served on a free loopback port by the page's own server
// (apps/web/serve.js: compressed, with ETags); `stop()` cuts it.
function serve(dir) {
  const child = spawn(process.execPath, [path.join(__dirname, '../../apps/web/serve.js'), dir, '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', d => {
      out += d;
      const m = out.match(/serving (http:\/\/[^ \n]+)/);
      if (m) resolve({ url: m[1], stop: () => new Promise(r => { child.once('exit', r); child.kill(); }) });
    });
    child.on('exit', code => reject(new Error('serve.js ended: ' + code)));
  });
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

const PHONE = { width: 320, height: 480, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

async function openPage(browser, url, viewport = PHONE) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', e => console.log('page error: ' + e.message));
  if (process.env.PELLORA_WEB_DEBUG) page.on('console', m => console.log('page: ' + m.text()));
  page.on('error', e => console.log('page crashed: ' + e.message));
  await page.goto(url);
  await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
  return page;
}

const step = (page, n) => page.evaluate(async k => { await pelloraStep(k); return pelloraProbe(); }, n);
const probe = page => page.evaluate(() => pelloraProbe());
const pageLog = page => page.evaluate(() => window.pelloraLog.slice());
const tap = (page, xy) => page.touchscreen.tap(xy[0], xy[1]);
const click = (page, xy) => page.mouse.click(xy[0], xy[1]);

// Plays from launch like pellora-sim's bot until `rounds` rounds are reported and the title is
// back, or until `stopWhen(probe)` holds. `onSight(name, page)` is called at the moments worth a
// picture; `touch` is how the player points (a finger by default, `click` for a mouse);
// `onTyped(page, probe)` looks at the name field while the name is typed.
async function play(page, { name = 'tester', rounds = 1, onSight = async () => {}, maxSeconds = 240,
  stopWhen = () => false, touch = tap, onTyped = async () => {} } = {}) {
  const tap = touch;
  let p = await probe(page);
  let scene = '', sceneStart = 0, lastTap = -1, typed = false, resultSeen = -1, popupSeen = -1, popupShot = -1;
  const seen = new Set();
  const sight = async (what) => { if (!seen.has(what)) { seen.add(what); await onSight(what, page, p); } };
  let shotDue = null, shotSince = 0, interstitials = p.interstitials || 0;
  while (p.t < maxSeconds) {
    if (stopWhen(p)) return p;
    if (p.scene !== scene) { scene = p.scene; sceneStart = p.t; lastTap = -1; shotDue = scene + '-enter'; shotSince = p.t; }
    // A screen is looked at once it has faded in, has been drawn and has settled (at most 4 s
    // after it was due), as by pellora-sim.
    if (shotDue && !p.transition && p.t > shotSince && (p.settled || p.t - shotSince >= 4)) {
      await sight(shotDue);
      shotDue = null;
    }
    if (p.interstitials > interstitials) { interstitials = p.interstitials; await sight(scene + '-interstitial'); }
    const since = p.t - sceneStart;
    const ready = !p.transition && since >= LOOK && (lastTap < 0 || p.t - lastTap >= LOOK);
    let frames = 1;
    if (!p.transition) {
      if (shotDue && !(scene === 'GameScene' && p.judging)) {
        // a screen waiting for its picture is not touched (a round does not wait)
      } else if (scene === 'RegisterScene' && p.waiting && ready) {
        if (p.typed === 0 && !typed) {
          await tap(page, p.field);
          await step(page, 1);  // input reaches the game in the next frame
          await page.waitForSelector('#name', { visible: true, timeout: 30000 });
          await page.keyboard.type(name);
          await onTyped(page, await step(page, 1));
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
        if (p.advertClose) await sight('TitleScene-advert');
        if (ready) { await tap(page, p.reviewNo || p.advertClose); lastTap = p.t; }
      } else if (scene === 'TitleScene' && p.menu) {
        if (p.rounds >= rounds) return p;
        if (p.menuLive && ready && p.start) { await tap(page, p.start); lastTap = p.t; }
      } else if (scene === 'GameScene') {
        if (p.judging) {
          popupSeen = -1;
          resultSeen = -1;
          if (p.sucking && p.timer >= REACTION && p.hit) await tap(page, p.hit);
          // Frame by frame near the moment of the slap, else a tenth of a second at a time.
          frames = p.sucking && p.timer >= REACTION - 0.12 ? 1 : 6;
        } else if (p.trophyOk) {
          // As pellora-sim's bot, on its clock: the pop-up is looked at, photographed once it has
          // settled (from the next frame on), then dismissed; so the result comes at its frame.
          if (popupSeen < 0) popupSeen = p.clock;
          if (popupShot < 0 && p.clock - popupSeen >= LOOK_F) {
            popupShot = p.clock;
          } else if (popupShot >= 0 && p.clock > popupShot && (p.settled || p.clock - popupShot >= 4) && p.ok) {
            await tap(page, p.ok);
            popupSeen = -1;
            popupShot = -1;
          }
        } else if (p.result) {
          if (resultSeen < 0) { resultSeen = p.clock; shotDue = 'GameScene-result'; shotSince = p.t; }
          if (p.clock - resultSeen >= LOOK_F) {
            resultSeen = p.clock;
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

// The canvas against a desktop picture of the same frame, in the page: the share of pixels
// whose channels differ by more than 48, and the mean difference of a channel.
// `shown` (a data URL of an earlier canvas) stands for the canvas when given.
async function compareWithPicture(page, file, shown = null) {
  const url = 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
  return page.evaluate(async (src, shownSrc) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    let game = document.getElementById('canvas');
    if (shownSrc) {
      game = new Image();
      game.src = shownSrc;
      await game.decode();
    }
    const w = img.width, h = img.height;
    const a = document.createElement('canvas'); a.width = w; a.height = h;
    const b = document.createElement('canvas'); b.width = w; b.height = h;
    a.getContext('2d').drawImage(img, 0, 0);
    b.getContext('2d').drawImage(game, 0, 0, w, h);
    const pa = a.getContext('2d').getImageData(0, 0, w, h).data;
    const pb = b.getContext('2d').getImageData(0, 0, w, h).data;
    let sum = 0, bad = 0;
    for (let i = 0; i < pa.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; ++k) { const d = Math.abs(pa[i + k] - pb[i + k]); sum += d; worst = Math.max(worst, d); }
      if (worst > 48) bad++;
    }
    return { size: [game.width, game.height, w, h], mean: sum / (pa.length / 4 * 3), bad: bad / (pa.length / 4) };
  }, url, shown);
}

// Within this, a screen of the page is the desktop's GLES picture, as for the Android library:
// the same libraries draw the same text, and what is left is WebGL's rounding.
const MAX_BAD = 0.02, MAX_MEAN = 1.5;

function roundLines(lines) { return lines.filter(l => l.startsWith('{"round":')).map(l => JSON.parse(l)); }

function simRound(dataDir, extra = []) {
  const out = execFileSync(path.join(bin, 'pellora-sim'),
    ['--assets', args.assets, '--data-dir', dataDir, '--seed', String(SEED), ...extra],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  return roundLines(out.split('\n'));
}

function startServer() {
  const server = spawn(path.join(bin, 'pellora-server'),
    ['--host', '127.0.0.1', '--port', '0', '--db', path.join(work, 'ranking.db')], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', d => {
      out += d;
      const m = out.match(/listening on (http:\/\/[^ \n]+)/);
      if (m) resolve({ server, url: m[1] });
    });
    server.on('exit', code => reject(new Error('pellora-server ended: ' + code)));
  });
}

function postForm(url, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }, res => {
      let data = '';
      res.on('data', d => data += d);
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

async function online(browser, base) {
  const { server, url } = await startServer();
  const context = await browser.createBrowserContext();
  try {
    // ?roundlog=1: the best goes with its round's log, which the server replays before it ranks it.
    const page = await openPage(context, `${base}?seed=${SEED}&steps=manual&roundlog=1&server=${encodeURIComponent(url)}`);
    await play(page, { name: 'webnet', rounds: 1 });
    const before = await pageLog(page);
    check(before.some(l => /REGISTER : SUCCESS/.test(l)), 'the page registered its player through the server');
    // The boot scene submits a new best that is still pending; the registration's own
    // submission came before the round.
    await page.reload();
    await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
    let p = await probe(page);
    while (p.t < 20 && p.scene !== 'TitleScene') p = await step(page, 6);
    const lines = await pageLog(page);
    check(lines.some(l => /SUBMIT SCORE : SUCCESS/.test(l)), 'the page submitted its best score after the reload');
    // The list in either order (the game asks for the one its kind is ranked in).
    const tops = [await postForm(url + '/joyvane/kvs_top100_2_0.php', 'kvs=Pellora&mode=0'),
      await postForm(url + '/joyvane/kvs_top100_2_0.php', 'kvs=Pellora&mode=0&reverse=1')];
    const top = tops.find(t => /<name>webnet<\/name>/.test(t.body)) || tops[0];
    check(top.status === 200 && /<name>webnet<\/name>/.test(top.body) && /8000/.test(top.body),
      'the server\'s top list shows the page\'s player with 8000: ' + top.body.replace(/\s+/g, ' ').slice(0, 300));
    // The score was stored only because the browser's log replayed to it.
    const rows = ['0', '1'].flatMap(reverse => {
      const csv = execFileSync(path.join(bin, 'pellora-server'),
        ['--db', path.join(work, 'ranking.db'), 'export-csv', '--mode', '0', '--reverse', reverse], { encoding: 'utf8' });
      const [head, ...lines] = csv.trim().split(/\r?\n/).map(l => l.split(',').map(v => v.replace(/^"(.*)"$/, '$1')));
      return lines.map(l => Object.fromEntries(head.map((k, i) => [k, l[i]])));
    });
    const row = rows.find(r => Object.values(r).includes('webnet'));
    check(row && Number(row.score) === 8000 && ['1', 'true', 'yes'].includes(String(row.verified).toLowerCase()),
      'the server stored the page\'s 8000 as verified (its round log replayed): ' + JSON.stringify(row));
  } finally {
    await context.close();
    server.kill();
  }
}

// A new player registers at this size and with this kind of pointer, and reaches the how-to;
// the input element lies over the field's rectangle, in the game's font, and shows no copy of
// the name (the field draws it).
async function registerAs(browser, base, what, viewport, touch) {
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage(context, `${base}?seed=${SEED}&steps=manual`, viewport);
    let box = null;
    const p = await play(page, {
      name: 'newbie', touch, stopWhen: q => q.scene === 'HowtoScene',
      onTyped: async (pg, q) => {
        box = await pg.evaluate(() => {
          const e = document.getElementById('name');
          const r = e.getBoundingClientRect();
          const cs = getComputedStyle(e);
          return { rect: [r.left, r.top, r.width, r.height], color: cs.color, font: parseFloat(cs.fontSize) };
        });
        box.field = q.fieldBox;
        box.typed = q.typed;
      },
    });
    check(p.scene === 'HowtoScene', `${what}: a new player registers and reaches the how-to`);
    const off = box && box.field ? Math.max(...box.rect.map((v, i) => Math.abs(v - box.field[i]))) : Infinity;
    check(off <= 1 && box.font > 8, `${what}: the input lies over the field (input ${box && box.rect.map(v => v.toFixed(1))}, ` +
      `field ${box && box.field}, font ${box && box.font} px)`);
    check(box && box.typed === 'newbie'.length && box.color === 'rgba(0, 0, 0, 0)',
      `${what}: the name is typed into the field and shown once (input text ${box && box.color})`);
  } finally {
    await context.close();
  }
}

// A ranking server that accepts connections and never answers: the frame that registers waits
// for the time-out, the page does not.
async function neverAnswering(browser, base) {
  const held = [];
  const mute = net.createServer(socket => { held.push(socket); socket.on('error', () => {}); });
  await new Promise(resolve => mute.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${mute.address().port}`;
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage(context, `${base}?seed=${SEED}&steps=manual&server=${encodeURIComponent(url)}`);
    let p = await play(page, { name: 'mute', stopWhen: q => q.scene === 'RegisterScene' && q.typed > 0 && !q.transition });
    await tap(page, p.entry);
    const started = Date.now();
    await page.evaluate(() => { window.stepDone = false; pelloraStep(1).then(() => { window.stepDone = true; }); });
    let slowest = 0, answers = 0, waiting = 0;
    for (;;) {
      const t0 = Date.now();
      const q = await page.evaluate(() => ({ done: window.stepDone, busy: pelloraBusy(), p: pelloraProbe() }));
      slowest = Math.max(slowest, Date.now() - t0);
      answers++;
      if (q.done) break;
      if (q.busy) waiting++;
      if (Date.now() - started > 30000) break;
      await new Promise(r => setTimeout(r, 200));
    }
    const waited = Date.now() - started;
    check(held.length > 0 && waiting >= 10 && slowest < 1000,
      `the page answers within a second while the request waits (${answers} calls, slowest ${slowest} ms, ` +
      `${waiting} while waiting, ${held.length} connections held)`);
    check(waited >= 9000 && waited < 20000, `the request gave up at its time-out (${waited} ms)`);
    p = await play(page, { name: 'mute', stopWhen: q => q.scene === 'HowtoScene', maxSeconds: 120 });
    check(p.scene === 'HowtoScene', 'after the time-out the game goes on to the how-to');
  } finally {
    await context.close();
    held.forEach(s => s.destroy());
    mute.close();
  }
}

// The page before the game: its name and title, the icon and manifest it names, the bytes of
// the pack in its progress bar, and a missing data file shown as one line with a retry.
async function pageLoading(browser, base) {
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const missing = [];
    page.on('response', r => { if (r.status() === 404) missing.push(r.url()); });
    await page.goto(`${base}?steps=manual`);
    await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
    const head = await page.evaluate(async () => {
      const icon = document.querySelector('link[rel=icon]').href;
      const manifest = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      return { title: document.title, icon: (await fetch(icon)).status, manifest,
        progress: Math.max(0, ...window.pelloraProgress), loading: getComputedStyle(document.getElementById('loading')).display };
    });
    check(head.title === 'ぺるぽん' && head.icon === 200 && head.manifest.name === 'ぺるぽん' && head.manifest.icons.length > 0,
      `the page is ぺるぽん with an icon and a manifest (title ${head.title}, icon ${head.icon})`);
    check(head.progress > 0.99 && head.loading === 'none',
      `the progress bar followed the pack's bytes to the end, then gave way (${head.progress})`);
    check(missing.length === 0, 'no request of the page is missing: ' + missing.join(' '));
    await page.close();

    // A profile of its own: the first visit's service worker would answer from its cache.
    const fresh = await browser.createBrowserContext();
    const broken = await fresh.newPage();
    await broken.setRequestInterception(true);
    broken.on('request', r => (r.url().endsWith('/pellora.data') ? r.respond({ status: 404, body: '' }) : r.continue()));
    await broken.goto(`${base}?steps=manual`);
    await broken.waitForSelector('#error', { visible: true, timeout: 30000 });
    const shown = await broken.evaluate(() => ({ error: document.getElementById('error').textContent,
      retry: getComputedStyle(document.getElementById('retry')).display, ready: window.pelloraReady === true,
      text: document.getElementById('loading').innerText }));
    check(/pellora\.data/.test(shown.error) && shown.retry !== 'none' && !shown.ready && !/…/.test(shown.text),
      `a missing pellora.data shows one line and a retry: "${shown.error}"`);
    await fresh.close();
  } finally {
    await context.close();
  }
}

// A second visit with the page's server gone plays from the service worker's cache.
async function offlineSecondVisit(browser) {
  const own = await serve(path.resolve(args.site));
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage(context, `${own.url}?steps=manual&seed=${SEED}`);
    await page.waitForFunction(async () => {
      if (!navigator.serviceWorker.controller) return false;
      const keys = await (await caches.open('pellora-v1')).keys();
      return keys.length >= 7;
    }, { timeout: 60000, polling: 200 });
    await own.stop();
    await page.reload();
    await page.waitForFunction('window.pelloraReady === true', { timeout: 60000 });
    let p = await probe(page);
    while (p.t < 20 && p.scene !== 'RegisterScene' && p.scene !== 'TitleScene') p = await step(page, 6);
    check(p.scene === 'RegisterScene' || p.scene === 'TitleScene',
      `with the page's server gone, a second visit plays from the cache (${p.scene} at ${p.t.toFixed(1)} s)`);
  } finally {
    await context.close();
  }
}

// With an advert host set (?advert=), the title's advert page and the interstitial after the
// first round show the desktop's stand-ins: pictures a moment into each agree with
// pellora-sim's GLES pictures at the same game times, on the same settings.
async function standIns(browser, base) {
  const title = 'おしらせのページ';
  const advert = http.createServer((req, res) => {
    res.writeHead(req.url === '/app/production' ? 200 : 404,
      { 'Content-Type': 'text/html; charset=utf-8', 'Access-Control-Allow-Origin': '*' });
    res.end(`<!DOCTYPE html><html><head><meta charset="utf-8"><title>${title}</title></head><body></body></html>`);
  });
  await new Promise(resolve => advert.listen(0, '127.0.0.1', resolve));
  const host = `http://127.0.0.1:${advert.address().port}`;
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage(context, `${base}?seed=${SEED}&steps=manual&advert=${encodeURIComponent(host)}`);
    const moments = {};
    // The interstitial comes with the retry into a second round.
    await play(page, {
      rounds: 2,
      stopWhen: () => moments['GameScene-interstitial'],
      onSight: async (what) => {
        if (what !== 'TitleScene-advert' && what !== 'GameScene-interstitial') return;
        // A moment in, well inside the time either bot leaves the stand-in up.
        const q = await step(page, what === 'TitleScene-advert' ? 6 : 18);
        moments[what] = { t: q.t, png: await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png')) };
      },
    });
    check(moments['TitleScene-advert'] && moments['GameScene-interstitial'],
      'the title showed its advert page and the round an interstitial: ' + Object.keys(moments).join(', '));
    // pellora-sim on the same settings: the asset pack with the advert host in its settings file.
    const assets = path.join(work, 'advert-assets');
    fs.mkdirSync(assets);
    for (const f of fs.readdirSync(args.assets)) {
      if (f !== 'settings.plist') fs.symlinkSync(path.resolve(args.assets, f), path.join(assets, f));
    }
    const settings = fs.readFileSync(path.join(args.assets, 'settings.plist'), 'utf8')
      .replace(/(<key>advertHost<\/key>\s*<string>)[^<]*/, `$1${host}`);
    fs.writeFileSync(path.join(assets, 'settings.plist'), settings);
    const shots = path.join(work, 'advert-shots');
    const names = Object.keys(moments);
    const at = names.flatMap(n => ['--shot-at', moments[n].t.toFixed(3)]);
    // Not execFileSync: the advert page is served by this process.
    await new Promise((resolve, reject) => execFile(path.join(bin, 'pellora-sim'),
      ['--assets', assets, '--data-dir', path.join(work, 'advert-data'), '--seed', String(SEED), '--rounds', '2', '--renderer', 'gles',
        '--shots', shots, ...at], { maxBuffer: 1 << 24 }, e => (e ? reject(e) : resolve())));
    const pictures = fs.readdirSync(shots).filter(f => /-at[0-9.]+\.png$/.test(f)).sort();
    for (const [i, what] of names.entries()) {
      const file = pictures[i];
      if (!file) { check(false, `${what}: pellora-sim took no picture at ${moments[what].t}`); continue; }
      if (process.env.PELLORA_WEB_SHOTS) {
        fs.writeFileSync(path.join(process.env.PELLORA_WEB_SHOTS, what + '.png'), Buffer.from(moments[what].png.split(',')[1], 'base64'));
      }
      const d = await compareWithPicture(page, path.join(shots, file), moments[what].png);
      check(d.bad < MAX_BAD && d.mean < MAX_MEAN, `${what} at ${moments[what].t.toFixed(2)} s agrees with pellora-sim's ${file}: ` +
        `${(d.bad * 100).toFixed(2)}% pixels off by more than 48, mean difference ${d.mean.toFixed(2)}`);
    }
  } finally {
    await context.close();
    advert.close();
  }
}

async function main() {
  const site = await serve(path.resolve(args.site));
  const base = site.url;
  const browser = await launch();
  try {
    if (want('round')) await offlineRound(browser, base);
    if (want('online')) await online(browser, base);
    if (want('standins')) await standIns(browser, base);
    if (want('register')) {
      // Registration with a mouse on a letter-boxed wide window, and with fingers on a tall phone.
      await registerAs(browser, base, 'mouse at 1280 x 800', { width: 1280, height: 800, deviceScaleFactor: 1.5 }, click);
      await registerAs(browser, base, 'touches at 390 x 844',
        { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true }, tap);
    }
    if (want('mute')) await neverAnswering(browser, base);
    if (want('page')) await pageLoading(browser, base);
    if (want('offline')) await offlineSecondVisit(browser);
  } finally {
    await browser.close();
    await site.stop();
  }
  console.log(failures ? `${failures} failed (pictures and saves kept in ${work})` : 'all passed');
  if (!failures) fs.rmSync(work, { recursive: true, force: true });
  process.exit(failures ? 1 : 0);
}

async function offlineRound(browser, base) {
  {
    // A round offline, as a new player, next to pellora-sim's pictures of the same screens; then a reload.
    const shots = path.join(work, 'sim-shots');
    const simRounds = simRound(path.join(work, 'sim-data'), ['--shots', shots, '--renderer', 'gles']);
    const pictures = {};
    for (const f of fs.readdirSync(shots)) {
      const m = f.match(/^\d+-(.*)\.png$/);
      if (m && !pictures[m[1]]) pictures[m[1]] = path.join(shots, f);
    }
    const compared = [];
    const page = await openPage(browser, `${base}?seed=${SEED}&steps=manual`);
    await play(page, {
      rounds: 1,
      onSight: async (what) => {
        const wanted = ['LogoScene-enter', 'TitleScene-enter', 'GameScene-enter', 'GameScene-result'];
        if (!wanted.includes(what) || !pictures[what]) return;
        // NOTE: the result's mosquitoes flap (a new wing every 6 frames): its picture holds this
        // bot to pellora-sim's frame (the pop-ups dismissed and the result looked at on its clock).
        const d = await compareWithPicture(page, pictures[what]);
        compared.push(what);
        if (process.env.PELLORA_WEB_SHOTS) {
          const png = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
          fs.writeFileSync(path.join(process.env.PELLORA_WEB_SHOTS, what + '.png'), Buffer.from(png.split(',')[1], 'base64'));
        }
        check(d.bad < MAX_BAD && d.mean < MAX_MEAN, `${what} agrees with the desktop picture: ${(d.bad * 100).toFixed(2)}% ` +
          `pixels off by more than 48, mean difference ${d.mean.toFixed(2)} (limits ${MAX_BAD * 100}%, ${MAX_MEAN})`);
      },
    });
    check(compared.length === 4, 'boot, title, round and result were compared: ' + compared.join(', '));
    const webRounds = roundLines(await pageLog(page));
    const heard = await page.evaluate(() => ({ started: Module.pelloraAudio.started,
      decoded: Object.values(Module.pelloraAudio.buffers).filter(b => b).length }));
    check(heard.started > 0 && heard.decoded > 0,
      `sound through Web Audio once touched: ${heard.decoded} files decoded, ${heard.started} effects started`);
    check(webRounds.length === 1 && webRounds[0].total === 8000, 'the page plays a round of 8000: ' + JSON.stringify(webRounds[0]));
    check(simRounds.length === 1 && JSON.stringify(webRounds[0]) === JSON.stringify(simRounds[0]),
      'the round line is pellora-sim\'s for seed ' + SEED + ': ' + JSON.stringify(simRounds[0]));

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
    await page.close();

    // The page as a player opens it (frames from the browser's clock): when the first frame is drawn.
    const timed = await openPage(browser, base);
    await timed.waitForFunction('window.pelloraLog.some(l => l.startsWith(\'{"firstFrameMs"\'))', { timeout: 30000 });
    const first = JSON.parse((await pageLog(timed)).find(l => l.startsWith('{"firstFrameMs"')));
    console.log(`first frame: ${first.sincePageLoadMs} ms after the page began to load, ` +
      `${first.firstFrameMs} ms after the game started`);
    await timed.close();
  }
}

main().catch(e => { console.error(e); process.exit(1); });
