// Small HTTP helpers shared by the stand-in's routes.

export function readBody(req, limit = 8 * 1024 * 1024) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (c) => {
      size += c.length;
      if (size > limit) {
        reject(Object.assign(new Error("body too large"), { status: 413 }));
        req.destroy();
      } else chunks.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function send(res, status, body, headers = {}) {
  if (res.headersSent) return;
  let data = body;
  const h = { ...headers };
  if (body === undefined || body === null) data = "";
  else if (typeof body !== "string" && !Buffer.isBuffer(body)) {
    data = JSON.stringify(body);
    h["Content-Type"] ??= "application/json; charset=utf-8";
  }
  res.writeHead(status, h);
  res.end(data);
}

export function bearer(req) {
  const m = /^Bearer\s+(.+)$/i.exec(req.headers.authorization ?? "");
  return m ? m[1].trim() : null;
}
