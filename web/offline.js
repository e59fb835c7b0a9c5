// Keeps the page for use without the network: registers the service worker (service-worker.js)
// once the page has loaded, where the browser has service workers (a secure context: https, or
// a page of this machine). Elsewhere the page is a plain site, as it is without this.
const kWorker = 'service-worker.js';

if (window.isSecureContext && navigator.serviceWorker) {
  window.addEventListener('load', () => {
    // The browser asks the server for the worker's script through its own cache, which the
    // server's ETag revalidates: a visit that finds the same build costs no body.
    navigator.serviceWorker.register(kWorker, { updateViaCache: 'all' }).catch((error) => {
      console.warn('vigenere: the page is not kept for use offline:', error.message);
    });
  });
}
