"""The exceptions of the package."""


class MarvoltError(Exception):
    """Base of the errors the package raises."""


class InvalidHandleError(MarvoltError, ValueError):
    """An entity that is not one of the terminology's, or an individual that
    is not loaded in the reasoner."""


class ClosedError(MarvoltError):
    """A reasoner (or another native object) used after close()."""


class NativeMemoryError(MarvoltError, MemoryError):
    """The library could not allocate what a call needed."""
