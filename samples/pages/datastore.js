/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Logs in to the data store with the platform's login code, then shows a security's
// daily values as a small chart and a table. Opened directly (sheetapp --load-js), it
// moves itself into the active workbook's task pane.
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
  const statusLine = $('status');
  const codeInput = /** @type {HTMLInputElement} */ ($('code'));

  /** @param {string} text @param {boolean} [isError] */
  function say(text, isError) {
    statusLine.textContent = text;
    statusLine.className = isError ? 'error' : '';
  }

  /**
   * One data-store call as a promise of the service's data. Every answer is
   * {"code":0,"result":{"error_code":…, "data": the service's reply}}, or
   * {"code":1005,"result":{}} when the user did not allow this page to read their data.
   * @template T
   * @param {(callback: OpenPlatformTypes.DataStoreCallback<T>) => void} start
   * @returns {Promise<T>}
   */
  function call(start) {
    return new Promise(function (resolve, reject) {
      start(function (text) {
        const answer = JSON.parse(text);
        if (answer.code === 1005)
          return reject(new Error('this page may not read your data (not granted)'));
        if (answer.result.error_code !== 'SUCCESS')
          return reject(new Error('request failed: ' + answer.result.error_code));
        const reply = answer.result.data;
        if (reply.code !== 0)
          return reject(new Error(reply.msg || ('service error ' + reply.code)));
        resolve(reply.data);
      });
    });
  }

  /** @returns {Promise<OpenPlatformTypes.UserInfoAnswer>} */
  function userInfo() {
    return new Promise(function (resolve) {
      if (api) api.GetUserInfoAsync(function (text) { resolve(JSON.parse(text)); });
    });
  }

  /** @param {HTMLElement} row @param {string} value */
  function cell(row, value) {
    const td = document.createElement('td');
    td.textContent = value;
    row.appendChild(td);
  }

  /** @param {OpenPlatformTypes.FuncsDataRow[]} rows */
  function draw(rows) {
    const svg = $('chart');
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    if (rows.length < 2) return;
    const closes = rows.map(function (r) { return Number(r.close); });
    const lo = Math.min.apply(null, closes), hi = Math.max.apply(null, closes);
    const span = hi - lo || 1;
    const points = closes.map(function (c, i) {
      return (i * 400 / (closes.length - 1)).toFixed(1) + ',' + (130 - (c - lo) * 120 / span).toFixed(1);
    }).join(' ');
    const line = document.createElementNS('http://www.w3.org/2000/svg', 'polyline');
    line.setAttribute('points', points);
    line.setAttribute('fill', 'none');
    line.setAttribute('stroke', closes[closes.length - 1] >= closes[0] ? '#cf222e' : '#1a7f37');
    line.setAttribute('stroke-width', '1.5');
    line.setAttribute('vector-effect', 'non-scaling-stroke');
    svg.appendChild(line);
  }

  /** @param {string} code */
  function show(code) {
    const page = /** @type {OpenPlatformTypes.OpenPlatformApi} */ (api);
    say('Looking up ' + code + '…');
    return call(function (/** @type {OpenPlatformTypes.DataStoreCallback<OpenPlatformTypes.SearchResult>} */ cb) {
      page.SearchDataStore(code.split('.')[0], 'all', 1, 5, cb);
    }).then(function (found) {
      const hit = (found.items || []).filter(function (i) { return i.wind_code === code; })[0];
      if (!hit) throw new Error('no security ' + code);
      $('title').textContent = hit.name + ' (' + hit.wind_code + ')';
      return call(function (/** @type {OpenPlatformTypes.DataStoreCallback<OpenPlatformTypes.FuncsDataByTime>} */ cb) {
        page.GetDataStoreFuncsDataByTime(hit.entity_type, hit.wind_code, 'close,pct_chg,volume',
                                         '2025-10-01', '2025-12-31', cb);
      });
    }).then(function (data) {
      const rows = data.rows || [];
      draw(rows);
      const body = $('rows');
      body.textContent = '';
      rows.slice().reverse().forEach(function (r) {
        const tr = document.createElement('tr');
        cell(tr, r.date.slice(5)); // the year is in the status line
        cell(tr, Number(r.close).toFixed(2));
        cell(tr, r.pct_chg == null ? '' : Number(r.pct_chg).toFixed(2));
        cell(tr, (Number(r.volume) / 1e6).toFixed(1));
        body.appendChild(tr);
      });
      say(rows.length + ' trading days, ' + data.start_date + ' to ' + data.end_date + '.');
    });
  }

  function start() {
    const page = /** @type {OpenPlatformTypes.OpenPlatformApi} */ (api);
    say('Checking the data-store login…');
    call(function (/** @type {OpenPlatformTypes.DataStoreCallback<OpenPlatformTypes.DataStoreLoginState>} */ cb) {
      page.IsDataStoreLogined(cb);
    }).then(function (state) {
      if (state.is_login) return;
      say('Logging in to the data store…');
      return userInfo().then(function (user) {
        if (!user.login_code) throw new Error('sign in to the application first (no login code)');
        return call(function (/** @type {OpenPlatformTypes.DataStoreCallback<OpenPlatformTypes.DataStoreLogin>} */ cb) {
          page.LoginDataStore(user.login_code, cb);
        });
      });
    }).then(function () {
      return show(codeInput.value.trim());
    }).catch(function (e) { say(e.message, true); });
  }

  $('form').addEventListener('submit', function (ev) {
    ev.preventDefault();
    show(codeInput.value.trim()).catch(function (e) { say(e.message, true); });
  });

  if (!api) {
    say('This page has no OpenPlatform object.', true);
  } else if (location.search.indexOf('pane=1') < 0 && location.protocol === 'file:') {
    const here = new URL(location.href);
    here.search = '?pane=1';
    api.CreateTaskPane(here.href);
    say('Opened in the task pane beside the active workbook.');
    // The pane has the page now; this window is no longer needed.
    setTimeout(function () { window.close(); }, 1500);
  } else {
    start();
  }
})();
