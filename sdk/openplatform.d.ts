// Type declarations for "OpenPlatform", the object sheetapp's template plug-in gives to
// script pages (task panes, page windows, pages opened with --load-js).
//
// The reference is openplatform.md beside this file (docs/openplatform.md in the source
// tree); every answer type below is one the plug-in really sends.
//
// Use it from plain JavaScript with a reference comment and `// @ts-check`:
//
//     /// <reference path="openplatform.d.ts" />
//     // @ts-check
//     OpenPlatform.GetSystemInfo(function (text) {
//         const info = JSON.parse(text); // typed: OpenPlatformTypes.SystemInfoAnswer
//         console.log(info.data.theme);
//     });
//
// Every callback gets one argument: the answer as JSON text. The text's type carries the
// answer's type, so `JSON.parse(text)` gives a typed value (see the JSON overload at the end).

declare namespace OpenPlatformTypes {
    /** The JSON text of an answer of type T, as a callback receives it. `JSON.parse` it. */
    type AnswerText<T> = string & { readonly __openPlatformAnswer?: T };

    /** A callback: called with the answer's JSON text. */
    type Callback<T> = (text: AnswerText<T>) => void;

    /** "light", or "dark" under a skin whose name ends in "_dark". */
    type Theme = "light" | "dark";

    // --- account and platform ------------------------------------------------------

    /** What `GetUserInfoAsync` answers. */
    interface UserInfoAnswer {
        /**
         * A one-time login code for the data store (`LoginDataStore`), valid 300 s. Empty
         * when the user is signed out, has not granted "scope.userInfo", or the platform
         * gave no code.
         */
        login_code: string;
        userInfo: UserInfo;
    }

    /** The signed-in user's profile; every member is "" when it may not be read. */
    interface UserInfo {
        nickname: string;
        /** "female", "male" or "". */
        gender: string;
        /** Address of the user's picture, or "". */
        picUrl: string;
    }

    /** What `GetSystemInfo` answers. */
    interface SystemInfoAnswer {
        code: 0;
        data: SystemInfo;
    }

    interface SystemInfo {
        /** Always "PC". */
        platform: "PC";
        /** The installation's channel; "" when it has none. */
        channel: string;
        /** The application's version, e.g. "12.1.0.1". */
        version: string;
        /** A key that stays the same for this installation. */
        deviceKey: string;
        theme: Theme;
    }

    /** What an `OnThemeChange` callback gets at every skin change. */
    interface ThemeAnswer {
        code: 0;
        data: { theme: Theme };
    }

    // --- data store ----------------------------------------------------------------

    /** How the request went; "SUCCESS" means the service answered with JSON. */
    type DataStoreErrorCode = "SUCCESS" | "INVALID_JSON" | "NETWORK_ERROR" | "NETWORK_TIMEOUT";

    /** A data-store call without the user-information grant: nothing was sent. */
    interface NotGrantedAnswer {
        code: 1005;
        result: {};
    }

    /** The service answered; its own reply is in `data`. */
    interface DataStoreSuccess<T> {
        code: 0;
        result: { error_code: "SUCCESS"; data: ServiceReply<T> };
    }

    /** The request failed (error status, dropped connection, 15 s passed, body not JSON). */
    interface DataStoreFailure {
        code: 0;
        result: { error_code: "INVALID_JSON" | "NETWORK_ERROR" | "NETWORK_TIMEOUT"; data: null };
    }

    /** Every answer of a data-store method. Check `code`, then `result.error_code`. */
    type DataStoreAnswer<T> = NotGrantedAnswer | DataStoreSuccess<T> | DataStoreFailure;

    /** The callback of a data-store method whose service data is T. */
    type DataStoreCallback<T> = Callback<DataStoreAnswer<T>>;

    /**
     * The service's own error codes: 2 no function named, 3 unknown function, 4 parameter
     * count, 5 a parameter missing, 6 a parameter invalid, 401 no data-store login,
     * 403 no privilege for a function, 1001 login code refused.
     */
    type ServiceErrorCode = 2 | 3 | 4 | 5 | 6 | 401 | 403 | 1001;

    interface ServiceOk<T> {
        code: 0;
        msg: string;
        data: T;
    }

    interface ServiceError {
        code: ServiceErrorCode;
        /** Says what was wrong, e.g. "LOST_PARAM_NAME: funcs". */
        msg: string;
        data: null;
    }

    /** The service's reply: `code` 0 with data, or one of its error codes. */
    type ServiceReply<T> = ServiceOk<T> | ServiceError;

    interface DataStoreLoginState {
        is_login: boolean;
        /** The data-store user; "" when not logged in. */
        user_id: string;
    }

    interface DataStoreLogin {
        user_id: string;
        nickname: string;
        /** Seconds the login lasts. */
        expires_in: number;
    }

    type EntityType = "stock" | "index" | "fund" | "bond";

    interface DataFunction {
        /** The function's name, as `funcs` of `GetDataStoreFuncsData` takes it. */
        name: string;
        title: string;
        /** Whether it has values per day (`GetDataStoreFuncsDataByTime`). */
        time_series: boolean;
        /** The product (privilege) it belongs to. */
        pid: string;
        unit: string;
        entity_types: EntityType[];
    }

    interface DataFunctionList {
        total: number;
        funcs: DataFunction[];
    }

    /** "", "all", "stock", "index", "fund" or "bond". */
    type SearchType = "" | "all" | EntityType;

    interface SearchItem {
        wind_code: string;
        name: string;
        entity_type: EntityType;
        exchange: string;
    }

    interface SearchResult {
        total: number;
        page_no: number;
        page_size: number;
        items: SearchItem[];
    }

    interface Privilege {
        pid: string;
        name: string;
        level: number;
        granted: boolean;
        /** "YYYY-MM-DD". */
        expire_date: string;
        funcs: string[];
    }

    interface PrivilegeInfo {
        user_id: string;
        privileges: Privilege[];
    }

    /** A function's value: a number, a text (name, industry, dates) or null. */
    type DataValue = number | string | null;

    interface FuncsData {
        wind_code: string;
        entity_type: EntityType;
        funcs: string[];
        /** The day the values are of, "YYYY-MM-DD". */
        trade_date: string;
        values: { [func: string]: DataValue };
    }

    interface FuncsDataRow {
        /** "YYYY-MM-DD". */
        date: string;
        [func: string]: DataValue;
    }

    interface FuncsDataByTime {
        wind_code: string;
        entity_type: EntityType;
        funcs: string[];
        start_date: string;
        end_date: string;
        /** One row a trading day, oldest first. */
        rows: FuncsDataRow[];
    }

    /**
     * The page object. Calls with too few arguments, with `null`/`undefined` where a text
     * belongs, or with something other than a function where a callback belongs, are
     * dropped: no answer, nothing sent. A callback is never called inside the call itself;
     * it gets one argument, the answer's JSON text (`JSON.parse` gives the typed answer).
     * See docs/openplatform.md for every answer.
     */
    interface OpenPlatformApi {
        /**
         * The signed-in user's profile and a one-time data-store login code. Needs the
         * user's "scope.userInfo" grant: unless given, a confirm dialog asks (the call
         * returns once the user has answered). Signed out or rejected: every text empty.
         * Answered once.
         * @param callback gets a {@link UserInfoAnswer}
         */
        GetUserInfoAsync(callback: Callback<UserInfoAnswer>): void;

        /**
         * Whether a user is signed in to the application.
         * @returns true when signed in
         */
        IsLogin(): boolean;

        /** Shows the application's sign-in dialog. No answer: watch `IsLogin()`. */
        Login(): void;

        /**
         * Opens an address in the active workbook's task pane (one pane a workbook; a
         * second call loads the new address into it). No answer.
         * @param url an absolute http, https or file address (make a relative one absolute
         *   with `new URL(relative, location.href).href`); others, or no workbook: ignored
         */
        CreateTaskPane(url: string): void;

        /**
         * Opens a web address in the system's browser. No answer.
         * @param url an absolute http or https address; others are ignored
         */
        OpenWebUrl(url: string): void;

        /**
         * Platform, channel, version, device key and the current theme. Needs nothing.
         * Answered once, right after the calling code.
         * @param callback gets a {@link SystemInfoAnswer}
         */
        GetSystemInfo(callback: Callback<SystemInfoAnswer>): void;

        /**
         * Calls `callback` at every later skin change (not now: `GetSystemInfo` has the
         * current theme) until `OffThemeChange` or the document goes. One callback a
         * document: while one is set, another call is ignored.
         * @param callback gets a {@link ThemeAnswer} at each change
         */
        OnThemeChange(callback: Callback<ThemeAnswer>): void;

        /** Ends this document's theme callback. No answer. */
        OffThemeChange(): void;

        /**
         * Whether this session is logged in to the data store.
         * @param callback gets a {@link DataStoreAnswer} of {@link DataStoreLoginState}
         */
        IsDataStoreLogined(callback: DataStoreCallback<DataStoreLoginState>): void;

        /**
         * Logs this session in to the data store.
         * @param loginCode `login_code` of `GetUserInfoAsync` (one use, 300 s)
         * @param callback gets a {@link DataStoreAnswer} of {@link DataStoreLogin}
         */
        LoginDataStore(loginCode: string, callback: DataStoreCallback<DataStoreLogin>): void;

        /**
         * The data functions. No data-store login needed.
         * @param name filters by name or title; "" for all
         * @param callback gets a {@link DataStoreAnswer} of {@link DataFunctionList}
         */
        GetDataStoreFuncs(name: string, callback: DataStoreCallback<DataFunctionList>): void;

        /**
         * Searches securities by code or name. No data-store login needed.
         * @param keyword part of a code or name
         * @param searchType "" or "all" for every kind, else one kind
         * @param pageNo page to give, from 1 (a whole number; a fraction is cut)
         * @param pageSize hits a page, 1 to 200
         * @param callback gets a {@link DataStoreAnswer} of {@link SearchResult}
         */
        SearchDataStore(
            keyword: string,
            searchType: SearchType,
            pageNo: number,
            pageSize: number,
            callback: DataStoreCallback<SearchResult>
        ): void;

        /**
         * The user's products and the functions each covers. Needs the data-store login.
         * @param pid "" for all the user's products, else one product's id
         * @param callback gets a {@link DataStoreAnswer} of {@link PrivilegeInfo}
         */
        GetDataStorePrivilegeInfo(pid: string, callback: DataStoreCallback<PrivilegeInfo>): void;

        /**
         * The latest values of functions of one security. Needs the data-store login and
         * products that cover every function.
         * @param entityType the security's kind, as `SearchDataStore` gives it
         * @param windCode the security's code, e.g. "600000.SH"
         * @param funcs function names separated by commas, e.g. "close,pe_ttm"
         * @param callback gets a {@link DataStoreAnswer} of {@link FuncsData}
         */
        GetDataStoreFuncsData(
            entityType: EntityType,
            windCode: string,
            funcs: string,
            callback: DataStoreCallback<FuncsData>
        ): void;

        /**
         * Daily values of functions of one security over a range of dates, one row a
         * trading day, oldest first. Needs what `GetDataStoreFuncsData` needs.
         * @param entityType the security's kind, as `SearchDataStore` gives it
         * @param windCode the security's code, e.g. "600000.SH"
         * @param funcs function names separated by commas
         * @param startDate first day, "2025-03-01" or "20250301"
         * @param endDate last day (included), same forms
         * @param callback gets a {@link DataStoreAnswer} of {@link FuncsDataByTime}
         */
        GetDataStoreFuncsDataByTime(
            entityType: EntityType,
            windCode: string,
            funcs: string,
            startDate: string,
            endDate: string,
            callback: DataStoreCallback<FuncsDataByTime>
        ): void;
    }
}

/**
 * The page object. It exists before the page's first script runs, in main-frame documents
 * of trusted origins only; elsewhere it is undefined, so test `window.OpenPlatform` first
 * where a page may also run outside sheetapp.
 */
declare const OpenPlatform: OpenPlatformTypes.OpenPlatformApi;

interface Window {
    readonly OpenPlatform?: OpenPlatformTypes.OpenPlatformApi;
}

interface JSON {
    /** Parses an answer's JSON text into its type. */
    parse<T>(text: OpenPlatformTypes.AnswerText<T>, reviver?: (this: any, key: string, value: any) => any): T;
}
