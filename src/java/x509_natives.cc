// Native methods of KRYNTx509: certificate contexts and their queries.
#include "krynt_decode.h"
#include "org_krynt_security_japi_pki_KRYNTx509.h"
#include "src/java/jni_support.h"

using krynt::jni::ByteArrayInput;
using krynt::jni::Copies;
using krynt::jni::Native;

// Carries certificate calls from Java to the KRYNT_x509 C functions and brings the results back in
// holders and arrays that the Java caller supplies. Each query runs its body inside Native, calls
// one C function with zeroed locals, returns at once on a nonzero code and only then fills the
// holders through Copies or a setter. The certificate lives behind the handle between calls, so
// Java creates a context, decodes into it, queries it and frees it. Byte and text results arrive
// as pointers that the natives never free; their content is moved into Java arrays before the call
// returns.
#define KRYNT_X509_NATIVE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_org_krynt_security_japi_pki_KRYNTx509_##name

KRYNT_X509_NATIVE(jint, x509CreateContext)(JNIEnv *env, jclass, jobject handle) {
  return Native([&] {
    uint32_t h = 0;
    int32_t rc = KRYNT_x509CreateContext(&h);
    if (rc != 0) return rc;
    rc = krynt::jni::setint(env, handle, static_cast<int32_t>(h));
    if (rc != 0) KRYNT_x509FreeContext(h);  // the holder cannot take the handle: nothing is left behind
    return rc;
  });
}

KRYNT_X509_NATIVE(void, x509FreeContext)(JNIEnv *, jclass, jint handle) {
  // The C function reports nothing and the Java method is void, so the body returns a fixed 0 just
  // to give Native a code, and that code is dropped.
  Native([&] {
    KRYNT_x509FreeContext(static_cast<uint32_t>(handle));
    return 0;
  });
}

namespace {

// The body of x509DecodeCertificate and x509DecodeCertificate64: with `wide`
// the validity times go to long holders as 64-bit seconds, read from the
// library's UTC calendar fields.
jint DecodeCertificate(JNIEnv *env, jint handle, jbyteArray certificate, jobjectArray unsigned_certificate,
                       jobjectArray signature, jobjectArray serial_number, jobjectArray modulus,
                       jobjectArray exponent, jobjectArray key_algorithm_oid, jobjectArray signature_algorithm_oid,
                       jobjectArray subject, jobjectArray issuer, jobject start_time, jobject end_time,
                       jobject extension_count, jobject version, jobject key_size, bool wide) {
  return Native([&] {
    ByteArrayInput in(env, certificate);
    if (in.status() != 0) return in.status();
    const unsigned char *tbs = nullptr, *sig = nullptr, *serial = nullptr, *mod = nullptr, *exp = nullptr;
    uint32_t tbs_len = 0, sig_len = 0, serial_len = 0, mod_len = 0, exp_len = 0;
    const unicode *key_oid = nullptr, *sig_oid = nullptr, *subj = nullptr, *iss = nullptr;
    const struct tm *start_date = nullptr, *end_date = nullptr;
    const int32_t *start = nullptr, *end = nullptr;
    uint32_t extensions = 0, ver = 0, bits = 0;
    int32_t rc = KRYNT_x509DecodeCertificate(static_cast<uint32_t>(handle), in.data(), in.size(), &tbs, &tbs_len,
                                             &sig, &sig_len, &serial, &serial_len, &mod, &mod_len, &exp, &exp_len,
                                             &key_oid, &sig_oid, &subj, &iss, &start_date, &end_date, &start, &end,
                                             &extensions, &ver, &bits);
    if (rc != 0) return rc;
    Copies out(env);
    out.Bytes(unsigned_certificate, tbs, tbs_len)
        .Bytes(signature, sig, sig_len)
        .Bytes(serial_number, serial, serial_len)
        .Bytes(modulus, mod, mod_len)
        .Bytes(exponent, exp, exp_len)
        .Text(key_algorithm_oid, key_oid)
        .Text(signature_algorithm_oid, sig_oid)
        .Text(subject, subj)
        .Text(issuer, iss)
        .Int(version, ver)
        .Int(key_size, bits);
    int64_t seconds = 0;
    if (!wide) {
      if (start != nullptr) out.Int(start_time, *start);
      if (end != nullptr) out.Int(end_time, *end);
    } else {
      if (krynt::jni::UtcSeconds(start_date, &seconds)) out.Long(start_time, seconds);
      if (krynt::jni::UtcSeconds(end_date, &seconds)) out.Long(end_time, seconds);
    }
    out.Int(extension_count, extensions);
    return out.result();
  });
}

}  // namespace

KRYNT_X509_NATIVE(jint, x509DecodeCertificate)
(JNIEnv *env, jclass, jint handle, jbyteArray certificate, jobjectArray unsigned_certificate,
 jobjectArray signature, jobjectArray serial_number, jobjectArray modulus, jobjectArray exponent,
 jobjectArray key_algorithm_oid, jobjectArray signature_algorithm_oid, jobjectArray subject, jobjectArray issuer,
 jobject start_time, jobject end_time, jobject extension_count, jobject version, jobject key_size) {
  return DecodeCertificate(env, handle, certificate, unsigned_certificate, signature, serial_number, modulus,
                           exponent, key_algorithm_oid, signature_algorithm_oid, subject, issuer, start_time,
                           end_time, extension_count, version, key_size, false);
}

KRYNT_X509_NATIVE(jint, x509DecodeCertificate64)
(JNIEnv *env, jclass, jint handle, jbyteArray certificate, jobjectArray unsigned_certificate,
 jobjectArray signature, jobjectArray serial_number, jobjectArray modulus, jobjectArray exponent,
 jobjectArray key_algorithm_oid, jobjectArray signature_algorithm_oid, jobjectArray subject, jobjectArray issuer,
 jobject start_time, jobject end_time, jobject extension_count, jobject version, jobject key_size) {
  return DecodeCertificate(env, handle, certificate, unsigned_certificate, signature, serial_number, modulus,
                           exponent, key_algorithm_oid, signature_algorithm_oid, subject, issuer, start_time,
                           end_time, extension_count, version, key_size, true);
}

// Reads one extension by its position, counted from 0. A position past the last extension is not
// an error: the code is 0 and the type is 0, so a Java loop ends on the type and not on the return
// code. Asking for positions in rising order, with no other query on the handle in between, lets
// the C side continue from where it stopped.
KRYNT_X509_NATIVE(jint, x509GetExtensionData)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray oid, jobject critical,
 jobjectArray encoding) {
  return Native([&] {
    uint32_t t = 0, length = 0;
    const unicode *o = nullptr;
    unsigned char crit = 0;
    const unsigned char *enc = nullptr;
    int32_t rc = KRYNT_x509GetExtensionData(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &t, &o,
                                            &crit, &length, &enc);
    if (rc != 0) return rc;
    // The flag byte is compared with 0, so any nonzero value becomes true. The length belongs to
    // enc and is used only together with it.
    return Copies(env).Int(type, t).Text(oid, o).Bool(critical, crit != 0).Bytes(encoding, enc, length).result();
  });
}

// The C function hands out pointers to the two values, not the values, and returns 0 even if it
// has none to point at. That is why a zero code alone is not enough here.
KRYNT_X509_NATIVE(jint, x509BasicConstraintsInfo)(JNIEnv *env, jclass, jint handle, jobject ca, jobject path) {
  return Native([&] {
    const unsigned char *c = nullptr;
    const uint32_t *p = nullptr;
    int32_t rc = KRYNT_x509BasicConstraintsInfo(static_cast<uint32_t>(handle), &c, &p);
    if (rc != 0) return rc;
    // Both pointers are dereferenced below, so either one being null ends the call with an error
    // and leaves both holders unwritten.
    if (c == nullptr || p == nullptr) return KRYN_E_NO_MEMORY;
    return Copies(env).Bool(ca, *c != 0).Int(path, *p).result();
  });
}

KRYNT_X509_NATIVE(jint, x509KeyUsageInfo)(JNIEnv *env, jclass, jint handle, jobject key_usage) {
  return Native([&] {
    uint16_t ku = 0;
    int32_t rc = KRYNT_x509KeyUsageInfo(static_cast<uint32_t>(handle), &ku);
    if (rc != 0) return rc;
    // The 16 bits are kept but the sign is not: 0x8000 reaches Java as -32768. Java code that
    // wants the unsigned value has to mask with 0xFFFF.
    return krynt::jni::setsht(env, key_usage, static_cast<int16_t>(ku));
  });
}

// The C function refuses the call if any of its 21 outputs is null, so each one gets a local here,
// whatever the Java caller plans to read.
KRYNT_X509_NATIVE(jint, x509DrellinExtensionInfo)
(JNIEnv *env, jclass, jint handle, jobjectArray version, jobjectArray uri, jobject kq_flag, jobject kq_cc,
 jobject kq_cr, jobject kq_yc, jobject kq_yr, jobject kq_ks, jobject cp_flag, jobject cp_cc, jobject cp_cr,
 jobject cp_yc, jobject cp_yr, jobject cp_ks, jobject certificate_class, jobjectArray root_label,
 jobjectArray enterprise_label, jobjectArray registry_label) {
  return Native([&] {
    const unicode *v = nullptr, *u = nullptr;
    unsigned char kqf = 0, cpf = 0;
    // Each array holds five values in the order of the C parameters: cc, cr, yc, yr, ks. The index
    // used in the call and the index used when filling the holders must stay paired, or values end
    // up under the wrong name.
    uint16_t kq[5] = {}, cp[5] = {}, cls = 0;
    const unsigned char *root = nullptr, *ent = nullptr, *reg = nullptr;
    int32_t root_len = 0, ent_len = 0, reg_len = 0;
    int32_t rc = KRYNT_x509DrellinExtensionInfo(static_cast<uint32_t>(handle), &v, &u, &kqf, &kq[0], &kq[1],
                                                &kq[2], &kq[3], &kq[4], &cpf, &cp[0], &cp[1], &cp[2], &cp[3],
                                                &cp[4], &cls, &root, &root_len, &ent, &ent_len, &reg, &reg_len);
    if (rc != 0) return rc;
    // The label lengths are signed, and a plain cast would turn -1 into a huge size. Zero and
    // negative lengths become 0 and a length of 12 stays 12.
    auto len = [](int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0u; };
    return Copies(env)
        .Text(version, v)
        .Text(uri, u)
        .Bool(kq_flag, kqf != 0)
        .Short(kq_cc, kq[0])
        .Short(kq_cr, kq[1])
        .Short(kq_yc, kq[2])
        .Short(kq_yr, kq[3])
        .Short(kq_ks, kq[4])
        .Bool(cp_flag, cpf != 0)
        .Short(cp_cc, cp[0])
        .Short(cp_cr, cp[1])
        .Short(cp_yc, cp[2])
        .Short(cp_yr, cp[3])
        .Short(cp_ks, cp[4])
        .Short(certificate_class, cls)
        .Bytes(root_label, root, len(root_len))
        .Bytes(enterprise_label, ent, len(ent_len))
        .Bytes(registry_label, reg, len(reg_len))
        .result();
  });
}

namespace {

// Shared body of the natives that return only a count. The query is the exported C function
// itself, which must take a handle and a uint32_t pointer. The count starts at 0, so a query that
// succeeds without writing it gives Java 0.
template <typename Query>
jint CountQuery(JNIEnv *env, jint handle, jobject count, Query query) {
  return Native([&] {
    uint32_t n = 0;
    int32_t rc = query(static_cast<uint32_t>(handle), &n);
    if (rc != 0) return rc;
    return krynt::jni::setint(env, count, static_cast<int32_t>(n));
  });
}

// Shared body of the subject and issuer variants, whose C functions have the same parameter list.
// The raw bytes and the text describe the same entry, and both are delivered so that Java can pick
// by type.
template <typename Query>
jint AltNameQuery(JNIEnv *env, jint handle, jint index, jobject type, jobjectArray raw, jobjectArray text,
                  Query query) {
  return Native([&] {
    unsigned char t = 0;
    const unsigned char *r = nullptr;
    uint32_t length = 0;
    const unicode *x = nullptr;
    // The index is not tested here. A negative one from Java turns into a very large unsigned
    // position, -1 into 4294967295, and it is left to the query to refuse it.
    int32_t rc = query(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &t, &r, &length, &x);
    if (rc != 0) return rc;
    return Copies(env).Int(type, t).Bytes(raw, r, length).Text(text, x).result();
  });
}

}  // namespace

KRYNT_X509_NATIVE(jint, x509SubjectAltNamesInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509SubjectAltNamesInfo);
}

KRYNT_X509_NATIVE(jint, x509SubjectAltName)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray raw, jobjectArray text) {
  return AltNameQuery(env, handle, index, type, raw, text, KRYNT_x509SubjectAltName);
}

KRYNT_X509_NATIVE(jint, x509IssuerAltNamesInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509IssuerAltNamesInfo);
}

KRYNT_X509_NATIVE(jint, x509IssuerAltName)
(JNIEnv *env, jclass, jint handle, jint index, jobject type, jobjectArray raw, jobjectArray text) {
  return AltNameQuery(env, handle, index, type, raw, text, KRYNT_x509IssuerAltName);
}

KRYNT_X509_NATIVE(jint, x509CRLDistributionPointsInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509CRLDistributionPointsInfo);
}

// Gives one distribution point, with at most one full name and one CRL issuer, even where the
// point lists several.
KRYNT_X509_NATIVE(jint, x509CRLDistributionPoint)
(JNIEnv *env, jclass, jint handle, jint index, jobject flags, jobject full_name_type, jobjectArray full_name,
 jobjectArray full_name_text, jobjectArray relative_name, jobject reasons, jobject crl_issuer_type,
 jobjectArray crl_issuer, jobjectArray crl_issuer_text) {
  return Native([&] {
    // The zeros and nulls matter: the C function writes the full name and the issuer only if the
    // flags say they are present. For a point without an issuer, Java gets type 0 and length 0,
    // and should read the flags first.
    uint32_t f = 0, full_len = 0, r = 0, issuer_len = 0;
    unsigned char full_type = 0, issuer_type = 0;
    const unsigned char *full = nullptr, *issuer = nullptr;
    const unicode *full_text = nullptr, *relative = nullptr, *issuer_text = nullptr;
    int32_t rc = KRYNT_x509CRLDistributionPoint(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &f,
                                                &full_type, &full, &full_len, &full_text, &relative, &r,
                                                &issuer_type, &issuer, &issuer_len, &issuer_text);
    if (rc != 0) return rc;
    return Copies(env)
        .Int(flags, f)
        .Int(full_name_type, full_type)
        .Bytes(full_name, full, full_len)
        .Text(full_name_text, full_text)
        .Text(relative_name, relative)
        .Int(reasons, r)
        .Int(crl_issuer_type, issuer_type)
        .Bytes(crl_issuer, issuer, issuer_len)
        .Text(crl_issuer_text, issuer_text)
        .result();
  });
}

KRYNT_X509_NATIVE(jint, x509AIAInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509AIAInfo);
}

// Has its own body instead of using AltNameQuery because each entry carries a method in addition
// to the type, bytes and text.
KRYNT_X509_NATIVE(jint, x509AIA)
(JNIEnv *env, jclass, jint handle, jint index, jobject method, jobject type, jobjectArray raw, jobjectArray text) {
  return Native([&] {
    uint32_t m = 0, length = 0;
    unsigned char t = 0;
    const unsigned char *r = nullptr;
    const unicode *x = nullptr;
    int32_t rc = KRYNT_x509AIA(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &m, &t, &r, &length, &x);
    if (rc != 0) return rc;
    return Copies(env).Int(method, m).Int(type, t).Bytes(raw, r, length).Text(text, x).result();
  });
}

KRYNT_X509_NATIVE(jint, x509ExtendedKeyUsageInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509ExtendedKeyUsageInfo);
}

KRYNT_X509_NATIVE(jint, x509ExtendedKeyUsage)
(JNIEnv *env, jclass, jint handle, jint index, jobject usage, jobjectArray oid) {
  return Native([&] {
    uint32_t u = 0;
    const unicode *o = nullptr;
    int32_t rc = KRYNT_x509ExtendedKeyUsage(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &u, &o);
    if (rc != 0) return rc;
    return Copies(env).Int(usage, u).Text(oid, o).result();
  });
}

KRYNT_X509_NATIVE(jint, x509CertificatePoliciesInfo)(JNIEnv *env, jclass, jint handle, jobject count) {
  return CountQuery(env, handle, count, KRYNT_x509CertificatePoliciesInfo);
}

// Besides the identifier this returns the number of qualifiers, which bounds the index for
// x509PolicyQualifier.
KRYNT_X509_NATIVE(jint, x509CertificatePolicy)
(JNIEnv *env, jclass, jint handle, jint index, jobjectArray oid, jobject qualifier_count) {
  return Native([&] {
    const unicode *o = nullptr;
    uint32_t n = 0;
    int32_t rc = KRYNT_x509CertificatePolicy(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &o, &n);
    if (rc != 0) return rc;
    return Copies(env).Int(qualifier_count, n).Text(oid, o).result();
  });
}

// The index selects a qualifier, and no policy position is passed along. Which policy is meant is
// therefore settled by the object behind the handle and not by the arguments.
KRYNT_X509_NATIVE(jint, x509PolicyQualifier)
(JNIEnv *env, jclass, jint handle, jint index, jobject qualifier_type, jobjectArray cps, jobjectArray cps_text,
 jobject organization_tag, jobjectArray organization, jobjectArray organization_text, jobject notice_count,
 jobject explicit_tag, jobjectArray explicit_raw, jobjectArray explicit_text) {
  return Native([&] {
    // Three groups of tag, length, bytes and text are fetched here, though the cps group has no
    // tag. In the C call each length comes before its bytes, while Bytes takes them the other way
    // round, so keep the pairs together when editing.
    uint32_t t = 0, cps_len = 0, org_tag = 0, org_len = 0, notices = 0, text_tag = 0, text_len = 0;
    const unsigned char *cps_raw = nullptr, *org_raw = nullptr, *text_raw = nullptr;
    const unicode *cps_x = nullptr, *org_x = nullptr, *text_x = nullptr;
    int32_t rc = KRYNT_x509PolicyQualifier(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &t,
                                           &cps_len, &cps_raw, &cps_x, &org_tag, &org_len, &org_raw, &org_x,
                                           &notices, &text_tag, &text_len, &text_raw, &text_x);
    if (rc != 0) return rc;
    return Copies(env)
        .Int(qualifier_type, t)
        .Bytes(cps, cps_raw, cps_len)
        .Text(cps_text, cps_x)
        .Int(organization_tag, org_tag)
        .Bytes(organization, org_raw, org_len)
        .Text(organization_text, org_x)
        .Int(notice_count, notices)
        .Int(explicit_tag, text_tag)
        .Bytes(explicit_raw, text_raw, text_len)
        .Text(explicit_text, text_x)
        .result();
  });
}

// Takes only the number's own index, with neither policy nor qualifier given. The notice_count
// from x509PolicyQualifier tells how many numbers there are to ask for.
KRYNT_X509_NATIVE(jint, x509NoticeNumber)
(JNIEnv *env, jclass, jint handle, jint index, jobjectArray number, jobjectArray number_text) {
  return Native([&] {
    uint32_t length = 0;
    const unsigned char *raw = nullptr;
    const unicode *text = nullptr;
    int32_t rc =
        KRYNT_x509NoticeNumber(static_cast<uint32_t>(handle), static_cast<uint32_t>(index), &length, &raw, &text);
    if (rc != 0) return rc;
    return Copies(env).Bytes(number, raw, length).Text(number_text, text).result();
  });
}
