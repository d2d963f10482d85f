package org.krynt.security.japi.pki;

/** A key-cache context that frees itself (see {@link NativeContext}); its handle goes to {@link KRYNTcache}. */
public final class CacheContext extends NativeContext {
    /**
     * Creates a key-cache context.
     *
     * @throws KRYNTException when the library cannot create one (its code, for example {@code KRYN_E_NO_MEMORY})
     */
    public CacheContext() throws KRYNTException {
        super("key-cache", "KRYNTcache.cacheCreateContext", h -> KRYNTcache.cacheCreateContext(h), KRYNTcache::cacheFreeContext);
    }
}
