/* The library's error codes. 0 is success; every failure is negative.
 * Provider codes and the codec's own 0 / -1 / 1 results may also reach callers
 * where a call documents it. */
#ifndef KRYNT_ERRORS_H
#define KRYNT_ERRORS_H

#define KRYN_E_OK                       0
#define KRYN_E_FILE_CREATE              (-1201)
#define KRYN_E_FILE_OPEN                (-1203)
#define KRYN_E_FILE_WRITE               (-1204)
#define KRYN_E_KEY_SIZE                 (-1209)
#define KRYN_E_MULTIPLE_KEYS            (-1210)
#define KRYN_E_NO_MEMORY                (-1212)
#define KRYN_E_BUFFER_TOO_SMALL         (-1213)
#define KRYN_E_BAD_PARAMETER            (-1214)
#define KRYN_E_UNSUPPORTED_ALGORITHM    (-1217)
#define KRYN_E_BAD_NAME                 (-1218)
#define KRYN_E_EMPTY_VALUE              (-1219)
#define KRYN_E_NOT_FOUND                (-1221)
#define KRYN_E_NOT_SUPPORTED            (-1222)
#define KRYN_E_BAD_FORMAT               (-1226)
#define KRYN_E_CHAIN_ORDER              (-1227)
#define KRYN_E_NO_DATA                  (-1228)
#define KRYN_E_NAME_MISMATCH            (-1232)
#define KRYN_E_DECODE                   (-1240)
#define KRYN_E_EMPTY_FRIENDLY_NAME      (-1242)
#define KRYN_E_WRAP_ALGORITHM           (-1247)
#define KRYN_E_ELEMENT_TYPE             (-1248)
#define KRYN_E_NOT_PRESENT              (-1251)
#define KRYN_E_BAD_ARGUMENT             (-1253)
#define KRYN_E_TIME_CONVERSION          (-1254)
#define KRYN_E_CERT_INVALID             (-1258)
#define KRYN_E_KEY_NOT_FOUND            (-1261)
#define KRYN_E_NO_MATCHING_KEY          (-1262)
#define KRYN_E_CALLBACK_STATE           (-1263)
#define KRYN_E_BAD_IP_ADDRESS           (-1266)
#define KRYN_E_CRL_INVALID              (-1270)
#define KRYN_E_CERT_NOT_FOUND           (-1271)
#define KRYN_E_BAD_HANDLE               (-1272)
#define KRYN_E_TLS                      (-1273)
#define KRYN_E_ENCODE                   (-1404)
#define KRYN_E_WRAPPING_KEY_NOT_FOUND   (-1447)
#define KRYN_E_BAD_UTF8                 (-1660)
#define KRYN_E_UNPAIRED_SURROGATE       (-1661)
/* Java binding: a holder without a field "value" of the type the result needs. */
#define KRYN_E_HOLDER_INT               (-1695)
#define KRYN_E_HOLDER_SHORT             (-1696)
#define KRYN_E_HOLDER_BOOLEAN           (-1697)
#define KRYN_E_HOLDER_LONG              (-1698)
#define KRYN_E_PKCS12_WORK_BUDGET       (-1640) /* see KRYNT_SetPKCS12WorkBudget */
#define KRYN_E_UNSAFE_DIRECTORY         (-1641) /* a cache folder: a link, not ours, writable by others, or swapped */
#define KRYN_E_CHAIN_TOO_LONG           (-1642) /* see KRYNT_SetMaxChainLength */
#define KRYN_E_ISSUE_DUPLICATE_SERIAL   (-1700)
#define KRYN_E_ISSUE_CRL_NUMBER         (-1701)
#define KRYN_E_ISSUE_UPDATE_ORDER       (-1702)
#define KRYN_E_ISSUE_NO_CRL_SIGN        (-1703)
#define KRYN_E_ISSUE_KEY_MISMATCH       (-1704)
#define KRYN_E_ISSUE_ENTRY              (-1705)
#define KRYN_E_ISSUE_STATE_FILE         (-1706)
#define KRYN_E_ISSUE_TOO_LARGE          (-1707)
#define KRYN_E_ISSUE_OPTIONS            (-1708)
#define KRYN_E_OCSP_REQUEST_MALFORMED   (-1710)
#define KRYN_E_OCSP_NOT_RESPONDER       (-1711)
#define KRYN_E_PATH_NOT_PROCESSED       (-1620)
/* Revocation sources (see krynt_fetch.h and krynt_revocation.h). */
#define KRYN_E_HTTP_LENGTH              (-1740)
#define KRYN_E_HTTP_CODING              (-1741)
#define KRYN_E_TOO_MANY_CRLS            (-1742)
#define KRYN_E_LDAP_UNAVAILABLE         (-1770)
#define KRYN_E_OID_ARC_TOO_LONG         (-1820)

#endif
