module krynt.invalid/bench/peers

go 1.19
