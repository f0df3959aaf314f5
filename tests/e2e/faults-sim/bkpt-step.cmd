target sim
load
break main
run
next
step
info registers pc
step
print 1 + 1
