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

    /**
     * A chain of the given certificates.
     *
     * @param certs the certificates, end entity first
     */
    public KRYN_CertChain(KRYN_Certificate... certs) {
        for (KRYN_Certificate c : certs) add(c);
    }

    /**
     * A chain of whole DER certificates without CRLs.
     *
     * @param ders the DER certificates, end entity first
     * @return the chain
     */
    public static KRYN_CertChain of(byte[]... ders) {
        KRYN_CertChain chain = new KRYN_CertChain();
        for (byte[] der : ders) chain.add(new KRYN_Certificate(der));
        return chain;
    }

    /**
     * Appends a certificate: the issuer of the one added before it.
     *
     * @param cert the certificate
     * @return this chain
     */
    public KRYN_CertChain add(KRYN_Certificate cert) {
        certs.add(cert);
        return this;
    }

    /**
     * The number of certificates.
     *
     * @return the number of certificates added
     */
    public int getNumberOfCertificates() { return certs.size(); }

    /**
     * One certificate.
     *
     * @param index its position, 0 for the end entity
     * @return the certificate
     */
    public KRYN_Certificate getCertificate(int index) { return certs.get(index); }
}
