// Keeps the page for use without the network: registers the service worker (service-worker.js)
// once the page has loaded, where the browser has service workers (a secure context: https, or
// a page of this machine). Elsewhere the page is a plain site, as it is without this.
const kWorker = 'service-worker.js';

if (window.isSecureContext && navigator.serviceWorker) {
  window.addEventListener('load', () => {
    // The browser asks the server for the worker's script at each visit past its own cache,
    // whose guess at freshness would keep an old worker for hours on a server that sends no
    // Cache-Control: one conditional request a visit, so that a new build is found on any
    // server. The worker serves a page the build its document came from all the same.
    navigator.serviceWorker.register(kWorker, { updateViaCache: 'none' }).catch((error) => {
      console.warn('vigenere: the page is not kept for use offline:', error.message);
    });
  });
}
