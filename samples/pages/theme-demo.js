/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Follows the host's light and dark skins through "OnThemeChange".
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
  if (!api)
    return;
  const list = $('methods');
  list.textContent = '';
  Object.keys(api).forEach(function (name) {
    const item = document.createElement('li');
    item.textContent = name;
    item.title = name;
    list.appendChild(item);
  });
  api.OnThemeChange(function (text) {
    console.log('theme answer ' + text);
    $('answer').textContent = text;
    const theme = JSON.parse(text).data.theme;
    $('theme').textContent = theme;
    document.body.classList.toggle('dark', theme === 'dark');
  });
  $('off').onclick = function () {
    api.OffThemeChange();
    $('theme').textContent += ' (no longer followed)';
  };
})();
