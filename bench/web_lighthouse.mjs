// Lighthouse's four scores for the page, as a phone (its default: a
// mid-range phone on a slow network, simulated) and as a desktop, with the
// audits that kept any score below 100 and the layout shift it saw.
// Usage: node bench/web_lighthouse.mjs [PAGE-FOLDER]
// (scripts/web.sh builds the page into build/web; npm ci installs Lighthouse.)
import path from 'node:path';

import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import { servePage } from '../tests/web/page_server.mjs';
import { launchBrowser } from '../tests/web/support.mjs';

const folder = path.resolve(process.argv[2] || 'build/web');
const server = await servePage(folder);
const browser = await launchBrowser();
try {
  for (const [name, config] of [['mobile', undefined], ['desktop', desktopConfig]]) {
    const page = await browser.newPage();
    const result = await lighthouse(server.url, {output: 'json', logLevel: 'error'}, config, page);
    const {categories, audits} = result.lhr;
    const scores = Object.values(categories).map((category) => `${category.title} ${Math.round(category.score * 100)}`);
    console.log(`== ${name}: ${scores.join(', ')}`);
    console.log(`   first contentful paint ${audits['first-contentful-paint'].displayValue}, largest ${audits['largest-contentful-paint'].displayValue}, ` +
                `total blocking ${audits['total-blocking-time'].displayValue}, layout shift ${audits['cumulative-layout-shift'].displayValue}`);
    for (const category of Object.values(categories)) {
      for (const ref of category.auditRefs) {
        const audit = audits[ref.id];
        if (ref.weight > 0 && audit.score !== null && audit.score < 1) {
          console.log(`   ${category.title}: ${audit.id} ${audit.score} ${audit.displayValue || ''} ${audit.explanation || ''}`);
        }
      }
    }
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
}
