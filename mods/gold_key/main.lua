-- A key that adds gold: one press, one gift, only during play.
function on_frame()
  if gv.context() == "gameplay" and gv.key_pressed("G") then
    gv.player.gold = gv.player.gold + 100
    gv.log("gold is now", gv.player.gold)
  end
end
