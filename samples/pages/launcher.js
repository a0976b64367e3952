/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Opens theme-demo.html in the active workbook's task pane ("CreateTaskPane").
(function () {
  'use strict';
  const statusLine = /** @type {HTMLElement} */ (document.getElementById('status'));
  /** @type {HTMLElement} */ (document.getElementById('object')).textContent = typeof window.OpenPlatform;
  if (window.OpenPlatform) {
    OpenPlatform.CreateTaskPane(new URL('theme-demo.html', location.href).href);
    statusLine.textContent = 'The template pane is open beside the active workbook.';
  } else {
    statusLine.textContent = 'This page has no OpenPlatform object.';
  }
})();
