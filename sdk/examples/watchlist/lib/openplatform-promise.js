// Promises for "OpenPlatform": each callback method as a function that returns a promise
// of its parsed answer, the data-store answers unwrapped to the service's data (or a
// DataStoreError saying which level refused), and the data-store login in one call.
// A classic script: load it before the scripts that use it (`<script src=…>`), or
// `import './openplatform-promise.js'` from a module; it defines the global
// `OpenPlatformAsync`. Types: openplatform-promise.d.ts beside it.
//
// A call that "OpenPlatform" drops (see the reference: wrong arguments) never answers,
// so its promise never settles; the data store answers within 15 s.
(function (global) {
  'use strict';

  function api() {
    var object = global.OpenPlatform;
    if (!object) throw new Error('OpenPlatform is not offered to this page');
    return object;
  }

  // OpenPlatform[method](...args, callback) as a promise of the parsed answer.
  function call(method, args) {
    return new Promise(function (resolve, reject) {
      try {
        api()[method].apply(null, args.concat([function (text) {
          try {
            resolve(JSON.parse(text));
          } catch (e) {
            reject(e);
          }
        }]));
      } catch (e) {
        reject(e);
      }
    });
  }

  class DataStoreError extends Error {
    constructor(kind, code, message, answer) {
      super(message);
      this.name = 'DataStoreError';
      this.kind = kind;
      this.code = code;
      this.answer = answer;
    }
  }

  // The service's data of a data-store answer, or a DataStoreError: "NOT_GRANTED" (code
  // 1005, nothing was sent), the request's error_code ("NETWORK_ERROR", …), or
  // "SERVICE" with the service's own code (401 no data-store login, 403 no product, …).
  function data(answer) {
    if (answer.code === 1005)
      throw DataStoreError('NOT_GRANTED', 1005, 'the user-information grant is missing', answer);
    var result = answer.result;
    if (result.error_code !== 'SUCCESS')
      throw DataStoreError(result.error_code, null, 'the request failed: ' + result.error_code,
                           answer);
    var reply = result.data;
    if (reply.code !== 0)
      throw DataStoreError('SERVICE', reply.code, reply.code + ': ' + reply.msg, answer);
    return reply.data;
  }

  function dataOf(method, args) {
    return call(method, args).then(data);
  }

  global.OpenPlatformAsync = Object.freeze({
    DataStoreError: DataStoreError,
    data: data,
    getUserInfo: function () { return call('GetUserInfoAsync', []); },
    getSystemInfo: function () { return call('GetSystemInfo', []); },
    isDataStoreLogined: function () { return dataOf('IsDataStoreLogined', []); },
    loginDataStore: function (loginCode) { return dataOf('LoginDataStore', [loginCode]); },
    getDataStoreFuncs: function (name) { return dataOf('GetDataStoreFuncs', [name]); },
    searchDataStore: function (keyword, searchType, pageNo, pageSize) {
      return dataOf('SearchDataStore', [keyword, searchType, pageNo, pageSize]);
    },
    getDataStorePrivilegeInfo: function (pid) {
      return dataOf('GetDataStorePrivilegeInfo', [pid]);
    },
    getDataStoreFuncsData: function (entityType, windCode, funcs) {
      return dataOf('GetDataStoreFuncsData', [entityType, windCode, funcs]);
    },
    getDataStoreFuncsDataByTime: function (entityType, windCode, funcs, startDate, endDate) {
      return dataOf('GetDataStoreFuncsDataByTime', [entityType, windCode, funcs, startDate,
                                                    endDate]);
    },
    // Logs this session in to the data store unless it is already: a login code from
    // GetUserInfoAsync, then LoginDataStore. Resolves to the data-store user id; rejects
    // with a DataStoreError, or an Error when no code came (signed out, grant rejected).
    ensureDataStoreLogin: function () {
      return dataOf('IsDataStoreLogined', []).then(function (state) {
        if (state.is_login) return state.user_id;
        return call('GetUserInfoAsync', []).then(function (info) {
          if (!info.login_code) throw new Error('no login code: sign in and grant first');
          return dataOf('LoginDataStore', [info.login_code]).then(function (login) {
            return login.user_id;
          });
        });
      });
    }
  });
})(typeof globalThis !== 'undefined' ? globalThis : window);
