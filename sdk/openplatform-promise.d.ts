// Types of openplatform-promise.js: the global `OpenPlatformAsync`, promises of the
// answers of "OpenPlatform" (openplatform.d.ts beside this file).

/// <reference path="openplatform.d.ts" />

declare namespace OpenPlatformAsync {
    /** Which level refused a data-store call. */
    type DataStoreErrorKind =
        | "NOT_GRANTED"
        | "INVALID_JSON"
        | "NETWORK_ERROR"
        | "NETWORK_TIMEOUT"
        | "SERVICE";

    /** A refused data-store call (`instanceof OpenPlatformAsync.DataStoreError`). */
    class DataStoreError extends Error {
        private constructor();
        readonly name: "DataStoreError";
        readonly kind: DataStoreErrorKind;
        /** 1005 for NOT_GRANTED, the service's code for SERVICE, else null. */
        readonly code: number | null;
        /** The whole answer, as `JSON.parse` gave it. */
        readonly answer: unknown;
    }

    /** The service's data of a data-store answer; throws a {@link DataStoreError}. */
    function data<T>(answer: OpenPlatformTypes.DataStoreAnswer<T>): T;

    function getUserInfo(): Promise<OpenPlatformTypes.UserInfoAnswer>;
    function getSystemInfo(): Promise<OpenPlatformTypes.SystemInfoAnswer>;

    // The data-store methods resolve to the service's data and reject with a DataStoreError.
    function isDataStoreLogined(): Promise<OpenPlatformTypes.DataStoreLoginState>;
    function loginDataStore(loginCode: string): Promise<OpenPlatformTypes.DataStoreLogin>;
    function getDataStoreFuncs(name: string): Promise<OpenPlatformTypes.DataFunctionList>;
    function searchDataStore(
        keyword: string,
        searchType: OpenPlatformTypes.SearchType,
        pageNo: number,
        pageSize: number
    ): Promise<OpenPlatformTypes.SearchResult>;
    function getDataStorePrivilegeInfo(pid: string): Promise<OpenPlatformTypes.PrivilegeInfo>;
    function getDataStoreFuncsData(
        entityType: OpenPlatformTypes.EntityType,
        windCode: string,
        funcs: string
    ): Promise<OpenPlatformTypes.FuncsData>;
    function getDataStoreFuncsDataByTime(
        entityType: OpenPlatformTypes.EntityType,
        windCode: string,
        funcs: string,
        startDate: string,
        endDate: string
    ): Promise<OpenPlatformTypes.FuncsDataByTime>;

    /**
     * Logs this session in to the data store unless it is already (a login code from
     * `GetUserInfoAsync`, then `LoginDataStore`); resolves to the data-store user id.
     */
    function ensureDataStoreLogin(): Promise<string>;
}
