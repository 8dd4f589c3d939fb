// Citation operations.
