# Tests of the injector, context and unlock.
