# Sourced by the scripts that run sanitized programs. Leak checking stays on; a failed
# allocation returns null as it does without the sanitizer (the engine reports "not enough
# memory" then); any report ends the program with a failure.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
