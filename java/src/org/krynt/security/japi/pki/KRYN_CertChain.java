package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/**
 * A certificate chain for verification: the end-entity certificate first,
 * each next one its issuer, the last one taken as the trusted root. Any class
 * with the same two accessors may be passed instead.
 */
public final class KRYN_CertChain {
    private final List<KRYN_Certificate> certs = new ArrayList<>();

    public KRYN_CertChain(KRYN_Certificate... certs) {
        for (KRYN_Certificate c : certs) add(c);
    }

    /** A chain of whole DER certificates without CRLs, end entity first. */
    public static KRYN_CertChain of(byte[]... ders) {
        KRYN_CertChain chain = new KRYN_CertChain();
        for (byte[] der : ders) chain.add(new KRYN_Certificate(der));
        return chain;
    }

    public KRYN_CertChain add(KRYN_Certificate cert) {
        certs.add(cert);
        return this;
    }

    public int getNumberOfCertificates() { return certs.size(); }

    public KRYN_Certificate getCertificate(int index) { return certs.get(index); }
}
