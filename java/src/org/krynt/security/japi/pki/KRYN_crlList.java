package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The CRLs carried with one certificate of a chain, in order. */
public final class KRYN_crlList {
    private final List<KRYN_crl> crls = new ArrayList<>();

    /**
     * A list of the given CRLs.
     *
     * @param crls the CRLs, in order
     */
    public KRYN_crlList(KRYN_crl... crls) {
        for (KRYN_crl c : crls) add(c);
    }

    /**
     * Appends a CRL.
     *
     * @param crl the CRL
     * @return this list
     */
    public KRYN_crlList add(KRYN_crl crl) {
        crls.add(crl);
        return this;
    }

    /**
     * The number of CRLs.
     *
     * @return the number of CRLs added
     */
    public int getNumberOfCrls() { return crls.size(); }

    /**
     * One CRL.
     *
     * @param index its position, from 0
     * @return the CRL
     */
    public KRYN_crl getCrl(int index) { return crls.get(index); }
}
