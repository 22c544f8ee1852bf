#pragma once
// Locking rules that the compiler checks. A field a mutex guards is marked GUARDED_BY(mutex), a
// function that must be called with the mutex held REQUIRES(mutex), one that must be called
// without it EXCLUDES(mutex); clang's -Wthread-safety then refuses code that breaks the rule. The
// mutex and lock types that carry the capability are in player/Mutex.h.
//
// Other compilers see empty macros: the rules are then only documentation.

#if defined(__clang__)
#define HYBRID_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define HYBRID_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks ("mutex").
#define CAPABILITY(x) HYBRID_THREAD_ANNOTATION(capability(x))
// An RAII type that holds a capability for its lifetime.
#define SCOPED_CAPABILITY HYBRID_THREAD_ANNOTATION(scoped_lockable)
// The field is read and written only with the capability held.
#define GUARDED_BY(x) HYBRID_THREAD_ANNOTATION(guarded_by(x))
// What the pointer field points to is read and written only with the capability held.
#define PT_GUARDED_BY(x) HYBRID_THREAD_ANNOTATION(pt_guarded_by(x))
// The caller holds the capabilities.
#define REQUIRES(...) HYBRID_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The caller does not hold the capabilities (the function takes them itself).
#define EXCLUDES(...) HYBRID_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes the capabilities and returns holding them.
#define ACQUIRE(...) HYBRID_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function releases capabilities the caller held.
#define RELEASE(...) HYBRID_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the capability when it returns `result`.
#define TRY_ACQUIRE(...) HYBRID_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The function returns a reference to the capability.
#define RETURN_CAPABILITY(x) HYBRID_THREAD_ANNOTATION(lock_returned(x))
// The caller declares that it holds the capability (checked at run time, or by a rule the
// compiler cannot see).
#define ASSERT_CAPABILITY(x) HYBRID_THREAD_ANNOTATION(assert_capability(x))
// Turns the check off for one function; say in a comment why the rule holds anyway.
#define NO_THREAD_SAFETY_ANALYSIS HYBRID_THREAD_ANNOTATION(no_thread_safety_analysis)
