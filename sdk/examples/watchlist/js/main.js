// @ts-check
/// <reference path="../../../openplatform-promise.d.ts" />
// The watchlist: securities kept in this package's own storage, each found through the
// data store's search, a year of closing prices charted, the theme followed, and the
// details of one opened in the task pane. It logs what it did ("watchlist: …") for
// whoever watches the console (sheetapp --console, a test's expect-console).

import { drawLineChart, styleOf } from '../lib/chart.js';

const STORE_KEY = 'watchlist.codes';
const DEFAULT_CODES = ['600000.SH', '000300.SH', '510300.SH'];
const YEAR = ['2025-01-01', '2025-12-31'];

/** @type {OpenPlatformTypes.SearchItem[]} */
let items = [];
/** @type {OpenPlatformTypes.SearchItem | null} */
let selected = null;
/** @type {{ label: string, value: number }[]} */
let closes = [];

/** @param {string} message */
function log(message) {
  console.log('watchlist: ' + message);
}

/** @param {string} id */
function element(id) {
  const e = document.getElementById(id);
  if (!e) throw new Error('no #' + id);
  return e;
}

/** @param {string} text */
function status(text) {
  element('status').textContent = text;
}

/** @returns {string[]} */
function savedCodes() {
  try {
    const codes = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
    if (Array.isArray(codes) && codes.every((c) => typeof c === 'string')) return codes;
  } catch (e) {
    // a damaged entry: start again from the defaults
  }
  return DEFAULT_CODES;
}

function save() {
  localStorage.setItem(STORE_KEY, JSON.stringify(items.map((i) => i.wind_code)));
}

/** @param {OpenPlatformTypes.Theme} theme */
function applyTheme(theme) {
  document.body.classList.toggle('dark', theme === 'dark');
  redraw();
}

function redraw() {
  const canvas = /** @type {HTMLCanvasElement} */ (element('chart'));
  drawLineChart(canvas, closes, styleOf(canvas));
}

/** Resolves once a user is signed in (the Sign in button shows the dialog meanwhile). */
function signedIn() {
  if (OpenPlatform.IsLogin()) return Promise.resolve();
  const button = element('signin');
  button.hidden = false;
  button.onclick = () => OpenPlatform.Login();
  element('user').textContent = 'not signed in';
  return new Promise((resolve) => {
    const timer = setInterval(() => {
      if (!OpenPlatform.IsLogin()) return;
      clearInterval(timer);
      button.hidden = true;
      resolve(undefined);
    }, 500);
  });
}

function renderList() {
  const list = element('list');
  list.textContent = '';
  for (const item of items) {
    const li = document.createElement('li');
    li.classList.toggle('selected', item === selected);
    li.textContent = item.name + ' ' + item.wind_code;
    const close = document.createElement('span');
    close.className = 'close';
    close.textContent = '×';
    close.title = 'Remove from the watchlist';
    close.onclick = (event) => {
      event.stopPropagation();
      items = items.filter((i) => i !== item);
      save();
      renderList();
    };
    li.append(close);
    li.onclick = () => select(item);
    list.append(li);
  }
}

/** @param {OpenPlatformTypes.SearchItem} item */
async function select(item) {
  selected = item;
  renderList();
  element('chart-title').textContent = item.name + ' (' + item.wind_code + '), closing prices 2025';
  /** @type {HTMLButtonElement} */ (element('detail')).disabled = false;
  const data = await OpenPlatformAsync.getDataStoreFuncsDataByTime(
    item.entity_type, item.wind_code, 'close', YEAR[0], YEAR[1]);
  if (selected !== item) return; // another one was picked meanwhile
  closes = data.rows
    .filter((row) => typeof row.close === 'number')
    .map((row) => ({ label: row.date, value: /** @type {number} */ (row.close) }));
  redraw();
  log('chart ' + item.wind_code + ' ' + closes.length + ' closes');
}

/** @param {string} keyword */
async function search(keyword) {
  const found = await OpenPlatformAsync.searchDataStore(keyword, 'all', 1, 20);
  log('found ' + found.total + ' for ' + keyword);
  return found.items;
}

function showResults(/** @type {OpenPlatformTypes.SearchItem[]} */ found) {
  const results = element('results');
  results.textContent = '';
  for (const item of found) {
    const li = document.createElement('li');
    li.textContent = item.name + ' ' + item.wind_code + ' (' + item.entity_type + ')';
    li.onclick = () => {
      if (!items.some((i) => i.wind_code === item.wind_code)) items.push(item);
      save();
      results.textContent = '';
      select(item);
    };
    results.append(li);
  }
}

// The details of the selected security in the task pane. A package is shown in the task
// pane already, so it moves on there; the same page opened elsewhere (a window of its
// own) opens the pane.
function openDetail() {
  if (!selected) return;
  const url = new URL('detail.html', location.href);
  url.search = new URLSearchParams({ code: selected.wind_code, type: selected.entity_type }).toString();
  log('details ' + url.pathname + url.search);
  if (location.protocol === 'sheetapp-package:') location.assign(url.href);
  else OpenPlatform.CreateTaskPane(url.href);
}

async function start() {
  if (!window.OpenPlatform) {
    status('Open this package in sheetapp.');
    return;
  }
  const info = await OpenPlatformAsync.getSystemInfo();
  applyTheme(info.data.theme);
  OpenPlatform.OnThemeChange((text) => {
    const theme = JSON.parse(text).data.theme;
    applyTheme(theme);
    log('theme ' + theme);
  });
  window.addEventListener('resize', redraw);
  element('search').onsubmit = (event) => {
    event.preventDefault();
    const keyword = /** @type {HTMLInputElement} */ (element('keyword')).value.trim();
    if (keyword) search(keyword).then(showResults, (e) => status(e.message));
  };
  element('detail').onclick = openDetail;

  await signedIn();
  const user = await OpenPlatformAsync.ensureDataStoreLogin();
  element('user').textContent = 'user ' + user;
  log('signed in ' + user);
  for (const code of savedCodes()) {
    const hit = (await search(code)).find((i) => i.wind_code === code);
    if (hit) items.push(hit);
  }
  renderList();
  log('ready ' + items.length);
  if (items.length) await select(items[0]);
}

start().catch((e) => {
  status(e.message);
  console.error('watchlist: ' + e.message);
});
