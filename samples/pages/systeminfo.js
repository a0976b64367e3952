/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// System information: "GetSystemInfo" answers at once, needs no sign-in and no grant.
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));

  if (!api) {
    $('answer').textContent = 'This page has no OpenPlatform object: open it in sheetapp.';
    return;
  }
  api.GetSystemInfo(function (text) {
    $('answer').textContent = text;
    const info = JSON.parse(text).data;
    $('platform').textContent = info.platform;
    $('channel').textContent = info.channel || '(none)';
    $('version').textContent = info.version;
    $('deviceKey').textContent = info.deviceKey;
    $('theme').textContent = info.theme;
    document.body.classList.toggle('dark', info.theme === 'dark');
  });
  console.log('systeminfo sample ready'); // what --console shows, and a test waits for
})();
