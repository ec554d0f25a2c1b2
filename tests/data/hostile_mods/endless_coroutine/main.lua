function on_frame()
  while true do coroutine.resume(coroutine.create(function() while true do end end)) end
end
