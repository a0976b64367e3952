/// <reference path="../openplatform.d.ts" />
// A script page in TypeScript: compile it with `tsc --strict --target es2017 page.ts` and
// load the page.js it writes from your page's HTML. It shows the system information,
// follows the theme and looks up a security in the data store.

const api = window.OpenPlatform;

function show(id: string, text: string): void {
    const element = document.getElementById(id);
    if (element) element.textContent = text;
}

// One data-store call as a promise of the service's data.
function dataStore<T>(start: (callback: OpenPlatformTypes.DataStoreCallback<T>) => void): Promise<T> {
    return new Promise<T>((resolve, reject) => {
        start((text) => {
            const answer = JSON.parse(text);
            if (answer.code === 1005) return reject(new Error("not granted"));
            if (answer.result.error_code !== "SUCCESS") return reject(new Error(answer.result.error_code));
            const reply = answer.result.data;
            if (reply.code !== 0) return reject(new Error(`${reply.code}: ${reply.msg}`));
            resolve(reply.data);
        });
    });
}

function applyTheme(theme: OpenPlatformTypes.Theme): void {
    document.body.classList.toggle("dark", theme === "dark");
}

if (!api) {
    show("status", "no OpenPlatform here: open the page in sheetapp");
} else {
    api.GetSystemInfo((text) => {
        const info = JSON.parse(text).data;
        show("status", `${info.platform} ${info.version}, ${info.theme}`);
        applyTheme(info.theme);
    });
    api.OnThemeChange((text) => applyTheme(JSON.parse(text).data.theme));

    const signedIn: boolean = api.IsLogin();
    if (signedIn) {
        dataStore<OpenPlatformTypes.SearchResult>((cb) => api.SearchDataStore("600000", "stock", 1, 5, cb))
            .then((found) => {
                const first = found.items[0];
                show("security", first ? `${first.name} (${first.wind_code})` : "none found");
            })
            .catch((e: Error) => show("security", e.message));
    } else {
        show("security", "sign in to look one up");
    }
}
