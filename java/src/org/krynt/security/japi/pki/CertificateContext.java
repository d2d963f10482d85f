package org.krynt.security.japi.pki;

/** A certificate-builder context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTcertificate}. */
public final class CertificateContext extends NativeContext {
    /**
     * Creates a certificate-builder context.
     *
     * @throws KRYNTException when the library cannot create one (its code, for example {@code KRYN_E_NO_MEMORY})
     */
    public CertificateContext() throws KRYNTException {
        super("certificate-builder", "KRYNTcertificate.certificateCreateContext", h -> KRYNTcertificate.certificateCreateContext(h), KRYNTcertificate::certificateFreeContext);
    }
}
