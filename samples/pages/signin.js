/// <reference path="../../sdk/openplatform.d.ts" />
// @ts-check
// Sign-in and user information: "IsLogin", "Login" and "GetUserInfoAsync". The profile
// needs the user's "scope.userInfo" grant: the first read asks for it in a dialog.
(function () {
  'use strict';
  const api = window.OpenPlatform;
  /** @param {string} id */
  const $ = (id) => /** @type {HTMLElement} */ (document.getElementById(id));

  /** @param {string} text */
  function say(text) { $('status').textContent = text; }

  function showState() {
    const signedIn = api ? api.IsLogin() : false;
    $('state').textContent = signedIn ? 'yes' : 'no';
    /** @type {HTMLButtonElement} */ ($('read')).disabled = !signedIn;
    return signedIn;
  }

  function readProfile() {
    if (!api) return;
    say('Reading the profile…');
    api.GetUserInfoAsync(function (text) {
      const answer = JSON.parse(text);
      const user = answer.userInfo;
      $('nickname').textContent = user.nickname || '(empty)';
      $('gender').textContent = user.gender || '(empty)';
      $('picUrl').textContent = user.picUrl || '(empty)';
      const avatar = /** @type {HTMLImageElement} */ ($('avatar'));
      // A page from a local file may not load pictures from the network: then none shows.
      avatar.onerror = function () { avatar.style.visibility = 'hidden'; };
      if (user.picUrl) avatar.src = user.picUrl;
      // The code is a one-time secret for the data store's login: not shown.
      $('code').textContent = answer.login_code ? 'received (' + answer.login_code.length + ' characters)'
                                                : '(none)';
      say(user.nickname ? 'Profile read.'
                        : 'Empty profile: signed out, or reading it was not allowed.');
    });
  }

  if (!api) {
    say('This page has no OpenPlatform object: open it in sheetapp.');
    return;
  }
  $('login').addEventListener('click', function () {
    api.Login(); // no answer: watch IsLogin() until it changes
    say('Waiting for the sign-in…');
    const before = api.IsLogin();
    const timer = setInterval(function () {
      if (api.IsLogin() !== before) {
        clearInterval(timer);
        if (showState()) readProfile();
        else say('Signed out.');
      }
    }, 500);
  });
  $('read').addEventListener('click', readProfile);
  if (showState()) readProfile();
  else say('Sign in to see your profile.');
  console.log('signin sample ready'); // what --console shows, and a test waits for
})();
