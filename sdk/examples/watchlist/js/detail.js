// @ts-check
/// <reference path="../../../openplatform-promise.d.ts" />
// The details of one security (the watchlist opens this page in the task pane): the
// latest values of a few data functions.

const FUNCS = ['close', 'open', 'high', 'low', 'pct_chg', 'volume'];

/** @param {string} id */
function element(id) {
  const e = document.getElementById(id);
  if (!e) throw new Error('no #' + id);
  return e;
}

async function start() {
  if (!window.OpenPlatform) {
    element('status').textContent = 'Open this package in sheetapp.';
    return;
  }
  const info = await OpenPlatformAsync.getSystemInfo();
  document.body.classList.toggle('dark', info.data.theme === 'dark');
  OpenPlatform.OnThemeChange((text) =>
    document.body.classList.toggle('dark', JSON.parse(text).data.theme === 'dark'));

  const query = new URLSearchParams(location.search);
  const code = query.get('code') || '';
  const type = /** @type {OpenPlatformTypes.EntityType} */ (query.get('type') || 'stock');
  await OpenPlatformAsync.ensureDataStoreLogin();
  const found = await OpenPlatformAsync.searchDataStore(code, 'all', 1, 1);
  element('name').textContent = (found.items[0] ? found.items[0].name + ' ' : '') + code;
  const data = await OpenPlatformAsync.getDataStoreFuncsData(type, code, FUNCS.join(','));
  const table = element('values');
  for (const name of FUNCS) {
    const row = document.createElement('tr');
    const label = document.createElement('td');
    const value = document.createElement('td');
    label.textContent = name;
    value.textContent = String(data.values[name]);
    row.append(label, value);
    table.append(row);
  }
  element('status').textContent = 'as of ' + data.trade_date;
  console.log('watchlist: detail ' + code + ' ' + data.trade_date);
}

start().catch((e) => {
  element('status').textContent = e.message;
  console.error('watchlist: ' + e.message);
});
