// The library's working record for one node of a certificate chain, and the
// helpers that release such records and library-built chains.
//
// A verification creates one InternalData per node before its checks and
// releases all of them before it returns, so `internal` is null before and
// after. The OCSP client builds chains of its own (responder certificates);
// those are released with free_KRYN_CertChain.
#pragma once

#include "krynt_verify.h"

class CX509;
struct ocspStatusStruct;

struct InternalData {
  CX509 *x509 = nullptr;                    // the node's decoded certificate, owned
  KRYN_CertChain *subjectNode = nullptr;    // the node before this one (the certificate
                                            // this one issued); null for the first node
  ocspStatusStruct *ocspStatus = nullptr;   // attached by the OCSP client, owned; null
                                            // when no OCSP request was made
};

// When the node carries working data: deletes its CX509 and its OCSP status
// record, deletes the record itself and clears `internal`. A null node is
// ignored. The record and what it points at must come from `new`.
void free_InternalData(KRYN_CertChain *node);

// free_InternalData on every node from `first` along `next`; the nodes stay.
void free_InternalDataFromKRYN_CertChain(KRYN_CertChain *first);

// Takes the nodes off `*list` one by one, releases each node's working data
// and deletes the node, until `*list` is null. For chains the library built
// itself: every node must come from `new KRYN_CertChain`; the certificate
// bytes and error records a node points at are not the node's and are left
// alone. A null `list` is ignored.
void free_KRYN_CertChain(KRYN_CertChain **list);
