# Sources of the injector, context and unlock: target_sources(ravlo_typing PRIVATE ...)
