// loading.mjs - the page's files as they come in, counted in bytes.
// Owns: the sizes the build wrote (site.json), the bytes received of each file fetched through
// it, and the one line that says how far the loading is ("Loading... 1.2 of 3.9 MB").
export class Loading {
    // onProgress(line): called as bytes arrive.
    constructor(onProgress) {
        this.onProgress = onProgress;
        this.sizes = {};
        this.received = new Map();
        this.build = '';
        this.expected = null;
    }

    // The build's file sizes and hash (site.json); without it, the sizes the server says.
    async open() {
        try {
            const response = await fetch('site.json');
            if (response.ok) {
                const site = await response.json();
                this.sizes = site.sizes ?? {};
                this.build = site.build ?? '';
            }
        } catch { /* a site without it: counted from the servers' lengths */ }
    }

    // The bytes of `path`, or null when it cannot be had.
    async bytes(path) {
        let response;
        try {
            response = await fetch(path);
        } catch {
            return null;
        }
        if (!response.ok) return null;
        const length = Number(response.headers.get('Content-Length')) || 0;
        if (!(path in this.sizes) && length) this.sizes[path] = length;
        if (!response.body?.getReader) {
            const whole = new Uint8Array(await response.arrayBuffer());
            this.count(path, whole.length);
            return whole;
        }
        const reader = response.body.getReader();
        const parts = [];
        let total = 0;
        for (;;) {
            let chunk;
            try {
                chunk = await reader.read();
            } catch {
                return null; // cut off on the way
            }
            const { done, value } = chunk;
            if (done) break;
            parts.push(value);
            total += value.length;
            this.count(path, total);
        }
        const whole = new Uint8Array(total);
        let at = 0;
        for (const part of parts) {
            whole.set(part, at);
            at += part.length;
        }
        return whole;
    }

    // The files the line counts.
    expect(paths) {
        this.expected = paths;
    }

    count(path, bytes) {
        this.received.set(path, bytes);
        let got = 0, of = 0;
        for (const name of this.expected ?? [...this.received.keys()]) {
            const n = this.received.get(name) ?? 0;
            got += n;
            of += Math.max(n, this.sizes[name] ?? 0);
        }
        this.onProgress(`Loading... ${megabytes(got)} of ${megabytes(of)} MB`);
    }
}

const megabytes = (n) => (n / 1e6).toFixed(1);
