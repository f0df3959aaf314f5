print("before the error")
def inner():
    raise ValueError("from a sourced file")
inner()
print("not reached")
