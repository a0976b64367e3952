// Drives a page of a running sheetapp through its DevTools protocol with puppeteer-core,
// as a page author's test would: finds the page, evaluates in it, clicks, takes a
// screenshot. Exits 0 when each gave what the page must give.
//   node drive.js PORT PAGE_URL_END SCREENSHOT.png
'use strict';
const puppeteer = require('puppeteer-core');
const fs = require('fs');

const [port, pageEnd, shot] = process.argv.slice(2);

async function main() {
  // No browser of its own: it attaches to sheetapp's engine.
  const browser = await puppeteer.connect({
    browserURL: `http://127.0.0.1:${port}`,
    defaultViewport: null,
  });
  try {
    let page;
    for (let i = 0; i < 100 && !page; ++i) {
      page = (await browser.pages()).find((p) => p.url().endsWith(pageEnd));
      if (!page) await new Promise((r) => setTimeout(r, 100));
    }
    if (!page) throw new Error(`no page at ...${pageEnd}`);
    const kind = await page.evaluate(() => typeof OpenPlatform);
    if (kind !== 'object') throw new Error(`OpenPlatform is ${kind}`);
    await page.click('#go');
    const text = await page.$eval('#out', (e) => e.textContent);
    if (!text.startsWith('clicked, theme ')) throw new Error(`after the click: ${text}`);
    await page.screenshot({ path: shot });
    const png = fs.readFileSync(shot);
    if (png.length < 1000 || png.readUInt32BE(0) !== 0x89504e47)
      throw new Error('the screenshot is no PNG');
    console.log(`drove the page: OpenPlatform ${kind}, "${text}", a ${png.length}-byte PNG`);
  } finally {
    browser.disconnect();
  }
}

main().catch((e) => {
  console.error(`drive.js: ${e.message}`);
  process.exit(1);
});
