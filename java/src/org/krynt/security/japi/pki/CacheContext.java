package org.krynt.security.japi.pki;

/** A key-cache context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTcache}. */
public final class CacheContext extends NativeContext {
    public CacheContext() throws KRYNTException {
        super("key-cache", "KRYNTcache.cacheCreateContext", h -> KRYNTcache.cacheCreateContext(h), KRYNTcache::cacheFreeContext);
    }
}
