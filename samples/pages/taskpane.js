/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Task pane: "CreateTaskPane" puts a page beside the active workbook (one pane a
// workbook; a second call loads the new address into it), "OpenWebUrl" opens a web
// address in a browser. Opened in a window of its own (sheetapp --load-js), this page
// moves into the pane and closes its window.
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));
  const inPane = new URL(location.href).searchParams.get('pane') === '1';

  /** @param {number} n */
  function paneAddress(n) {
    const here = new URL(location.href);
    here.search = '?pane=1&n=' + n;
    return here.href;
  }

  if (!api) {
    $('where').textContent = 'This page has no OpenPlatform object: open it in sheetapp.';
    return;
  }
  const loads = Number(new URL(location.href).searchParams.get('n') || '1');
  $('where').textContent = inPane
    ? 'This page is in the task pane of the active workbook (load ' + loads + ').'
    : 'Opening the task pane beside the active workbook…';
  $('reload').addEventListener('click', function () {
    api.CreateTaskPane(paneAddress(loads + 1)); // the same pane, a new address
  });
  $('web').addEventListener('click', function () {
    api.OpenWebUrl('https://example.com/help'); // http and https only; no answer
    $('status').textContent = 'Handed to the browser.';
  });
  if (!inPane) {
    api.CreateTaskPane(paneAddress(1));
    // The pane has the page now; this window is no longer needed.
    setTimeout(function () { window.close(); }, 1500);
  }
  console.log('taskpane sample ready'); // what --console shows, and a test waits for
})();
