// Posting OCSP requests to responders over HTTP/1.0 and HTTPS.
#pragma once

#include <cstdint>

namespace krynt::ocsp {

// The HTTP header sent before a request of `contentLength` bytes to `path`,
// in a new allocation released with delete[]; null when `path` holds
// anything but visible ASCII or memory runs out.
char *FormOCSPRequestHeader(const char *path, uint32_t contentLength);

// Posts the DER request to the responder at `url` ("http://..." or
// "https://...", in any letter case) and hands back the response body in a
// malloc'ed buffer. Over HTTPS the responder is authenticated (see
// provider/tls.h). The answer must be "200" with a body; the network limits
// of the fetch settings bound the exchange (connection, silence, whole
// exchange, response size).
//
// Returns 0; KRYN_E_BAD_ARGUMENT for a null URL or a header that cannot be
// formed; KRYN_E_NO_MEMORY; KRYN_E_TLS for any TLS step; the URL parser's and
// the connection helper's results as they are; KRYN_E_NOT_PRESENT for an
// answer without a header end, with a status other than 200, or without a
// body; a positive system error number for a failed send or receive
// (ETIMEDOUT for a silent peer, EFBIG for a response over the size limit).
int32_t sendOCSPRequest(const char *url, uint32_t requestLen, const unsigned char *request, uint32_t *responseLen,
                        unsigned char **response);

}  // namespace krynt::ocsp
