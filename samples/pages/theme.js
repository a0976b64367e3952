/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Theme: the current theme from "GetSystemInfo", every later change through
// "OnThemeChange" (one callback a page, called at each skin change), "OffThemeChange" to
// stop.
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
  let changes = 0;

  /** @param {OpenPlatformTypes.Theme} theme */
  function apply(theme) {
    $('theme').textContent = theme;
    document.body.classList.toggle('dark', theme === 'dark');
  }

  if (!api) {
    $('theme').textContent = 'unknown: this page has no OpenPlatform object';
    return;
  }
  api.GetSystemInfo(function (text) { apply(JSON.parse(text).data.theme); });
  api.OnThemeChange(function (text) {
    const theme = JSON.parse(text).data.theme;
    apply(theme);
    const log = $('log');
    if (changes++ === 0) log.textContent = '';
    const item = document.createElement('li');
    item.textContent = theme;
    log.appendChild(item);
  });
  $('off').addEventListener('click', function () {
    api.OffThemeChange();
    $('theme').textContent += ' (no longer followed)';
    /** @type {HTMLButtonElement} */ ($('off')).disabled = true;
  });
  console.log('theme sample ready'); // what --console shows, and a test waits for
})();
