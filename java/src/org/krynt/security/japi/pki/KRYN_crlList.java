package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The CRLs carried with one certificate of a chain, in order. */
public final class KRYN_crlList {
    private final List<KRYN_crl> crls = new ArrayList<>();

    public KRYN_crlList(KRYN_crl... crls) {
        for (KRYN_crl c : crls) add(c);
    }

    public KRYN_crlList add(KRYN_crl crl) {
        crls.add(crl);
        return this;
    }

    public int getNumberOfCrls() { return crls.size(); }

    public KRYN_crl getCrl(int index) { return crls.get(index); }
}
