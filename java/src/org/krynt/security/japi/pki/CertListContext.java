package org.krynt.security.japi.pki;

/** A certificate-list context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTx509CertList}. */
public final class CertListContext extends NativeContext {
    public CertListContext() throws KRYNTException {
        super("certificate-list", "KRYNTx509CertList.x509CertListCreateContext", h -> KRYNTx509CertList.x509CertListCreateContext(h), KRYNTx509CertList::x509CertListFreeContext);
    }
}
