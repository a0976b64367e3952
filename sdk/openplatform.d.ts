// Type declarations for "OpenPlatform", the object sheetapp's template plug-in gives to
// script pages (task panes, page windows, pages opened with --load-js).
//
// The reference is docs/openplatform.md (installed beside this file's folder as
// share/doc/... where packaged); every answer type below is one the plug-in really sends.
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
     * The page object. Calls with too few arguments, or with something other than a
     * function where a callback belongs, are dropped: no answer, nothing sent.
     */
    interface OpenPlatformApi {
        /**
         * The signed-in user's profile and a data-store login code. Asks the user for
         * "scope.userInfo" once (a confirm dialog) unless granted. Signed out or refused:
         * answered at once with empty texts. Answered once.
         */
        GetUserInfoAsync(callback: Callback<UserInfoAnswer>): void;

        /** Whether a user is signed in to the application. */
        IsLogin(): boolean;

        /** Shows the application's sign-in dialog. No answer: poll `IsLogin()`. */
        Login(): void;

        /**
         * Opens `url` (http, https or file) in the active workbook's task pane: one pane a
         * workbook, a second call loads the new address into it. Other addresses, or no
         * workbook, are ignored. No answer.
         */
        CreateTaskPane(url: string): void;

        /** Opens an http or https address in a browser. Other addresses are ignored. No answer. */
        OpenWebUrl(url: string): void;

        /** Platform, channel, version, device key and the current theme. Answered once, at once. */
        GetSystemInfo(callback: Callback<SystemInfoAnswer>): void;

        /**
         * Calls `callback` at every later skin change (not now: use `GetSystemInfo` for the
         * current theme). One callback a page: while one is set, another call is ignored.
         */
        OnThemeChange(callback: Callback<ThemeAnswer>): void;

        /** Stops the theme callback of this page. */
        OffThemeChange(): void;

        /** Whether this session is logged in to the data store. */
        IsDataStoreLogined(callback: DataStoreCallback<DataStoreLoginState>): void;

        /** Logs in to the data store with a login code from `GetUserInfoAsync`. */
        LoginDataStore(loginCode: string, callback: DataStoreCallback<DataStoreLogin>): void;

        /** The data functions; `name` filters by name or title ("" for all). */
        GetDataStoreFuncs(name: string, callback: DataStoreCallback<DataFunctionList>): void;

        /**
         * Searches securities by code or name. `pageNo` from 1; `pageSize` 1 to 200
         * (whole numbers; a fraction is cut).
         */
        SearchDataStore(
            keyword: string,
            searchType: SearchType,
            pageNo: number,
            pageSize: number,
            callback: DataStoreCallback<SearchResult>
        ): void;

        /** The user's products and what they cover; `pid` "" for all, else one product. */
        GetDataStorePrivilegeInfo(pid: string, callback: DataStoreCallback<PrivilegeInfo>): void;

        /** The latest values of functions (`funcs`: names separated by commas) of one security. */
        GetDataStoreFuncsData(
            entityType: EntityType,
            windCode: string,
            funcs: string,
            callback: DataStoreCallback<FuncsData>
        ): void;

        /**
         * Daily values of functions of one security over a range of dates
         * ("2025-03-01" or "20250301", both ends included).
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
